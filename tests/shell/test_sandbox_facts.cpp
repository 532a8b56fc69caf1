// The sandbox check against the system's own answer: whether this user may make the namespaces
// the engine's sandbox puts its helpers in, as util-linux's unshare finds out.
#include "app/engine_hardening.h"

#include <QProcess>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// What unshare says for the user: 0 when the user may make user, PID and network namespaces.
int UnshareAnswer(const QStringList& asUser)
{
    QProcess unshare;
    unshare.start(asUser.isEmpty() ? QStringLiteral("unshare") : QStringLiteral("setpriv"),
        asUser + QStringList { "unshare", "--user", "--pid", "--net", "--map-root-user", "true" });
    if (!unshare.waitForFinished(20000))
        return -1;
    return unshare.exitStatus() == QProcess::NormalExit ? unshare.exitCode() : -1;
}

TEST(SandboxFacts, TheNamespaceCheckAgreesWithTheSystem)
{
    if (::geteuid() != 0) {
        const SandboxFacts facts = GatherSandboxFacts();
        EXPECT_FALSE(facts.runningAsRoot);
        EXPECT_EQ(facts.userNamespaces, UnshareAnswer({}) == 0) << facts.namespaceProblem;
        return;
    }
    EXPECT_TRUE(GatherSandboxFacts().runningAsRoot);
    // As root the check is made for nobody, in a child that becomes nobody.
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const int expected
        = UnshareAnswer({ "--reuid=nobody", "--regid=" + QString::number(nobody->pw_gid), "--clear-groups", "--" });
    ASSERT_NE(expected, -1);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(3);
        // As a program started as nobody is: the change of user made this process's /proc files
        // root's, which would keep it from writing its namespace's user map.
        ::prctl(PR_SET_DUMPABLE, 1);
        const SandboxFacts facts = GatherSandboxFacts();
        const char answer = facts.runningAsRoot ? 'r' : facts.userNamespaces ? 'y' : 'n';
        ::_exit(::write(report[1], &answer, 1) == 1 ? 0 : 4);
    }
    ::close(report[1]);
    char answer = '?';
    EXPECT_EQ(::read(report[0], &answer, 1), 1);
    ::close(report[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(answer, expected == 0 ? 'y' : 'n');
}

} // namespace
