// The launcher as a user starts it, with the client's library over the simulated engine beside it:
// information options and a missing display are answered before the library loads, and a whole
// run goes through the loaded library to its end.
#include "tests/common/session_bus.h"
#include "tests/shell/entry_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct LauncherRun {
    // These defaults describe a run that never finished, so a launcher that had to be killed fails
    // the checks on both crashed and exitCode.
    int exitCode = -1;
    bool crashed = true;
    QString output;
};

LauncherRun runLauncher(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    // Standard error goes into the same text as standard output, so the startsWith checks also
    // demand that nothing is printed on either channel before the expected words.
    launcher.setProcessChannelMode(QProcess::MergedChannels);
    launcher.start(QStringLiteral(QUELMARSAAS_SIM_LAUNCHER), arguments);
    LauncherRun run;
    // After two minutes the launcher is killed and the defaults returned, with output left empty:
    // a hang shows up as a crash with exit code -1.
    if (!launcher.waitForFinished(120000)) {
        launcher.kill();
        launcher.waitForFinished(10000);
        return run;
    }
    run.crashed = launcher.exitStatus() != QProcess::NormalExit;
    run.exitCode = launcher.exitCode();
    run.output = QString::fromLocal8Bit(launcher.readAll());
    return run;
}

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since a value such as offscreen in the test's own environment
    // would let Qt start with no display.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    return environment;
}
} // namespace

TEST(Launcher, AnswersBeforeLoadingAndRunsTheClientsLibraryToTheEnd)
{
    const LauncherRun version = runLauncher({ "--version" }, withoutDisplay());
    EXPECT_FALSE(version.crashed) << version.output.toStdString();
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.output.startsWith("quelmarsaas ")) << version.output.toStdString();

    // The folder does not exist, but the answer must come from the display check: exit code 1 and
    // its message at the very start of the output.
    const LauncherRun noDisplay = runLauncher({ QString::fromLatin1(kEntryProcessSwitch), "/nonexistent/" }, withoutDisplay());
    EXPECT_FALSE(noDisplay.crashed) << noDisplay.output.toStdString();
    EXPECT_EQ(noDisplay.exitCode, 1);
    EXPECT_TRUE(noDisplay.output.startsWith("quelmarsaas: no display")) << noDisplay.output.toStdString();

    QTemporaryDir folder;
    QTemporaryDir runtime;
    ASSERT_TRUE(folder.isValid() && runtime.isValid());
    // XDG_RUNTIME_DIR has to be accessible to its owner alone.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    // The slash is needed because RunEntryProcess appends the profile's path to the folder without
    // a separator.
    const LauncherRun whole = runLauncher({ QString::fromLatin1(kEntryProcessSwitch), folder.path() + "/" }, environment);
    EXPECT_FALSE(whole.crashed) << whole.output.toStdString();
    EXPECT_EQ(whole.exitCode, 0) << whole.output.toStdString();
    EXPECT_TRUE(whole.output.contains("leaving")) << whole.output.toStdString();
    // Printed once the entry has returned, so this shows that the run reached its end and that the
    // profile's lock is no longer held.
    EXPECT_TRUE(whole.output.contains("after the entry: profile free")) << whole.output.toStdString();
}

int main(int argc, char** argv)
{
    // The launched clients get a session bus as on a desktop.
    const std::unique_ptr<testbus::SessionBus> bus = testbus::UseOwnSessionBus();
    if (!bus)
        return 1;
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
