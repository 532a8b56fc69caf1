// The launcher as a user starts it, with the client's library over the simulated engine beside it:
// information options and a missing display are answered before the library loads, a whole run
// goes through the loaded library to its end, and the sandbox check the launcher starts before the
// load is the one the client decides by.
#include "tests/common/session_bus.h"
#include "tests/shell/entry_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// Each test starts the launcher as a child process through runLauncher and judges it by the
// LauncherRun that comes back: how it ended, its exit code and what it printed. The environment
// handed in decides how far a run gets, from one with no display at all to an offscreen one that
// reaches the end of the entry. The sandbox test also asks the system directly, under the same
// user, and holds the client's printed decision against that answer. A session bus and a Qt
// application set up in main outlive both tests.
struct LauncherRun {
    // These defaults describe a run that never finished: after a timeout they go back unchanged,
    // so a hang fails the crash check as well as the exit code check.
    int exitCode = -1;
    bool crashed = true;
    QString output;
};

// The words before the launcher's path run it as another user (setpriv).
LauncherRun runLauncher(const QStringList& arguments, const QProcessEnvironment& environment,
                        const QString& launcherPath = QStringLiteral(QUELMARSAAS_SIM_LAUNCHER),
                        const std::vector<std::string>& asUser = {})
{
    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    // Standard error joins standard output, so the startsWith checks also notice a warning printed
    // ahead of the expected text.
    launcher.setProcessChannelMode(QProcess::MergedChannels);
    QStringList words;
    for (const std::string& word : asUser)
        words.append(QString::fromStdString(word));
    words.append(launcherPath);
    words.append(arguments);
    // The first word is the program: the launcher itself without a prefix, or the prefix's command
    // with the launcher's path among its arguments. The list is passed by reference, so start sees
    // it already shortened.
    launcher.start(words.takeFirst(), words);
    LauncherRun run;
    // False also covers a program that could not be started. The second wait lets the killed
    // process end before the QProcess is destroyed.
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
    // QT_QPA_PLATFORM goes too, since a value such as offscreen would let Qt run with no display.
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

    const LauncherRun noDisplay = runLauncher({ QString::fromLatin1(kEntryProcessSwitch), "/nonexistent/" }, withoutDisplay());
    EXPECT_FALSE(noDisplay.crashed) << noDisplay.output.toStdString();
    EXPECT_EQ(noDisplay.exitCode, 1);
    // The message has to open the output, so nothing may be printed before it.
    EXPECT_TRUE(noDisplay.output.startsWith("quelmarsaas: no display")) << noDisplay.output.toStdString();

    QTemporaryDir folder;
    QTemporaryDir runtime;
    ASSERT_TRUE(folder.isValid() && runtime.isValid());
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    const LauncherRun whole = runLauncher({ QString::fromLatin1(kEntryProcessSwitch), folder.path() + "/" }, environment);
    EXPECT_FALSE(whole.crashed) << whole.output.toStdString();
    EXPECT_EQ(whole.exitCode, 0) << whole.output.toStdString();
    EXPECT_TRUE(whole.output.contains("leaving")) << whole.output.toStdString();
    EXPECT_TRUE(whole.output.contains("after the entry: profile free")) << whole.output.toStdString();
}

TEST(Launcher, TheSandboxIsDecidedByTheCheckTheLauncherStartedAndItsChildIsReaped)
{
    // As root the run is an ordinary user's, where the sandbox can be on at all.
    std::optional<testbus::UserIds> user;
    // For an ordinary user the optional stays empty and the ownership change further down is
    // skipped.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        user = testbus::UserIds { nobody->pw_uid, nobody->pw_gid };
    }
    const std::vector<std::string> asUser = testbus::AsUserPrefix(user);
    // What the system itself says for that user.
    QStringList unshareWords;
    for (const std::string& word : asUser)
        unshareWords.append(QString::fromStdString(word));
    unshareWords << "unshare" << "--user" << "--pid" << "--net" << "--map-root-user" << "true";
    QProcess unshare;
    unshare.start(unshareWords.takeFirst(), unshareWords);
    ASSERT_TRUE(unshare.waitForFinished(20000));
    // Exit code 0 needs every requested namespace to be granted. A refusal gives another code, and
    // the test then expects the sandbox to be off rather than failing.
    const bool namespacesAllowed = unshare.exitStatus() == QProcess::NormalExit && unshare.exitCode() == 0;

    // The launcher and its library in folders the user may read, its own folders the user's.
    QTemporaryDir install;
    QTemporaryDir folder;
    QTemporaryDir runtime;
    ASSERT_TRUE(install.isValid() && folder.isValid() && runtime.isValid());
    const QString builtLauncher = QStringLiteral(QUELMARSAAS_SIM_LAUNCHER);
    // The copy below repeats this layout, with the library in lib beside the launcher.
    const QString builtLibrary = QFileInfo(builtLauncher).absolutePath() + "/lib/libquelmarsaas_client.so";
    ASSERT_TRUE(QDir(install.path()).mkdir("lib"));
    ASSERT_TRUE(QFile::copy(builtLauncher, install.path() + "/quelmarsaas"));
    ASSERT_TRUE(QFile::copy(builtLibrary, install.path() + "/lib/libquelmarsaas_client.so"));
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    // QTemporaryDir makes folders only their owner can enter, so the folders need opening as well
    // as the two files.
    for (const QString& path : { install.path(), install.path() + "/lib", install.path() + "/quelmarsaas",
                                 install.path() + "/lib/libquelmarsaas_client.so" })
        QFile::setPermissions(path, readable);
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Root created both folders, so without the new owner the launched user could not write to
    // them.
    if (user) {
        for (const QString& path : { folder.path(), runtime.path() })
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), user->uid, user->gid), 0);
    }
    // The bus runs as the launched user, because a session bus normally turns away other ordinary
    // users.
    const testbus::SessionBus bus(user);
    ASSERT_TRUE(bus.started()) << bus.startError();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("HOME", folder.path());
    // This replaces any bus address inherited from the test process.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));

    const LauncherRun run = runLauncher({ QString::fromLatin1(kEntryProcessSwitch), folder.path() + "/" }, environment,
                                        install.path() + "/quelmarsaas", asUser);
    EXPECT_FALSE(run.crashed) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The newline makes the first match the whole word "on"; the other text is only the start of
    // the printed reason.
    EXPECT_TRUE(run.output.contains(namespacesAllowed ? "page sandbox: on\n" : "page sandbox: The page sandbox is off"))
        << run.output.toStdString();
    // An exited child nobody waited for counts as left too, so this fails if the check's child is
    // not reaped.
    EXPECT_TRUE(run.output.contains("children left: none")) << run.output.toStdString();
}

int main(int argc, char** argv)
{
    // The launched clients get a session bus as on a desktop.
    const std::unique_ptr<testbus::SessionBus> bus = testbus::UseOwnSessionBus();
    if (!bus)
        return 1;
    // QProcess relies on an application object, so it exists before any test runs.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
