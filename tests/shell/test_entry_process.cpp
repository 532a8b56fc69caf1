// Whole runs of the entry in a process of its own, where the entry makes and ends the application
// object as the client does: what happens around the engine's shutdown at the application's end.
#include "shell_fixture.h"

#include "tests/shell/entry_process.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

TEST(EntryProcess, TheProfileStaysLockedAndSignalsHandledUntilTheEngineHasShutDown)
{
    QTemporaryDir folder;
    QTemporaryDir runtime;
    ASSERT_TRUE(folder.isValid() && runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A profile made when the application had its former name.
    const QString engineFolder = "/QtWebEngine/quelmarsaas/user_prefs.json";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder.path() + "/User Data/Quelmarsaas云系统" + engineFolder).path()));
    QFile prefs(folder.path() + "/User Data/Quelmarsaas云系统" + engineFolder);
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.close();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { kEntryProcessSwitch, folder.path() + "/" });
    ASSERT_TRUE(child.waitForFinished(60000)) << "the run did not end";
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    SCOPED_TRACE(out.toStdString() + QString::fromLocal8Bit(child.readAllStandardError()).toStdString());
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(out.contains("leaving"));
    // Qt WebEngine shuts the engine down in a post-routine of the application object: the next
    // client may not take the profile before that has run.
    EXPECT_TRUE(out.contains("engine end: profile locked"));
    EXPECT_TRUE(out.contains("engine end: a signal waited"));
    EXPECT_TRUE(out.contains("after the entry: profile free"));
    // A plain name: the window class that docks match with the desktop entry.
    EXPECT_TRUE(out.contains("application name: quelmarsaas\n"));
    EXPECT_TRUE(QFileInfo::exists(folder.path() + "/User Data/quelmarsaas" + engineFolder));
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/User Data/Quelmarsaas云系统"));
}
