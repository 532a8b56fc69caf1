// One client per profile: the holder of a profile answers a later start, which ends; the lock goes
// with its holder; other profiles and other users are not served.
#include "shell_fixture.h"

#include "app/single_instance.h"
#include "app/startup_activation.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstring>
#include <future>
#include <vector>

#include <pwd.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A later start's hand-over runs on its own thread, as it blocks; the holder answers from the loop.
bool handOverWhileLoopRuns(const SingleInstance& later)
{
    std::future<bool> answered = std::async(std::launch::async, [&later] { return later.handOver(3000); });
    WaitFor([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
    return answered.get();
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previousRuntime); }

    QTemporaryDir runtime;
    QTemporaryDir folders;
    QString profile = folders.path() + "/User Data";
    QByteArray previousRuntime;
};
} // namespace

TEST_F(SingleInstanceTest, ALaterStartOfTheSameProfileIsAnsweredAndTheLockGoesWithItsHolder)
{
    int activations = 0;
    {
        SingleInstance first(profile);
        ASSERT_EQ(first.claim(), SingleInstance::Claim::Held);
        ASSERT_TRUE(first.listen());
        QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });
        EXPECT_TRUE(first.socketPath().startsWith(runtime.path() + "/"));

        // The same folder by another spelling is the same profile.
        SingleInstance later(folders.path() + "/./User Data/");
        EXPECT_EQ(later.claim(), SingleInstance::Claim::Taken);
        EXPECT_TRUE(handOverWhileLoopRuns(later));
        EXPECT_EQ(activations, 1);

        QTemporaryDir otherFolder;
        SingleInstance other(otherFolder.path() + "/User Data");
        EXPECT_EQ(other.claim(), SingleInstance::Claim::Held);
        EXPECT_NE(other.socketPath(), first.socketPath());
    }
    // The holder is gone (its socket file may stay, as after a crash): the profile is free.
    SingleInstance next(profile);
    EXPECT_EQ(next.claim(), SingleInstance::Claim::Held);
    EXPECT_TRUE(next.listen());
}

TEST_F(SingleInstanceTest, AStartWhileTheHolderIsLeavingIsNotAnsweredAndTakesTheProfileOnceItIsFree)
{
    int asked = 0;
    int activations = 0;
    auto first = std::make_unique<SingleInstance>(profile);
    ASSERT_EQ(first->claim(), SingleInstance::Claim::Held);
    ASSERT_TRUE(first->listen());
    first->setAnswering([&] {
        ++asked;
        return false;
    });
    QObject::connect(first.get(), &SingleInstance::activationRequested, [&] { ++activations; });

    SingleInstance later(profile);
    ASSERT_EQ(later.claim(), SingleInstance::Claim::Taken);
    std::future<SingleInstance::LaterStart> result
        = std::async(std::launch::async, [&later] { return later.handOverOrClaim(10000); });
    // The leaving holder hears the request and brings nothing forward; then it ends.
    ASSERT_TRUE(WaitFor([&] { return asked > 0; }, 5000));
    first.reset();
    ASSERT_TRUE(WaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    EXPECT_EQ(result.get(), SingleInstance::LaterStart::Held);
    EXPECT_EQ(activations, 0);
    EXPECT_TRUE(later.listen());
}

TEST_F(SingleInstanceTest, ALockHeldByAProcessThatWasKilledDoesNotBlock)
{
    const pid_t child = ::fork();
    if (child == 0) {
        SingleInstance holder(profile);
        ::_exit(holder.claim() == SingleInstance::Claim::Held ? (::raise(SIGKILL), 0) : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not take the lock";
    EXPECT_TRUE(QFileInfo::exists(profile + "/quelmarsaas.lock"));
    SingleInstance after(profile);
    EXPECT_EQ(after.claim(), SingleInstance::Claim::Held);
}

TEST_F(SingleInstanceTest, AStartInAnotherEnvironmentFindsTheHolderPastASquattedFolder)
{
    // No usable runtime folder, and the usual name in the temporary folder taken by someone else
    // first (a link to a folder of theirs).
    QTemporaryDir temporary;
    QTemporaryDir elsewhere;
    const QByteArray previousTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    const QString squatted = temporary.path() + "/quelmarsaas-" + QString::number(::geteuid());
    ASSERT_TRUE(QFile::link(elsewhere.path(), squatted));

    QString heardToken;
    SingleInstance first(profile);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Held);
    ASSERT_TRUE(first.listen());
    QObject::connect(&first, &SingleInstance::activationRequested, [&](const QString& token) { heardToken = token; });
    const QFileInfo folder(QFileInfo(first.socketPath()).absolutePath());
    EXPECT_TRUE(folder.absoluteFilePath().startsWith(temporary.path() + "/quelmarsaas-")) << folder.absoluteFilePath().toStdString();
    EXPECT_FALSE(folder.isSymLink());
    EXPECT_EQ(folder.ownerId(), ::geteuid());
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());

    // The later start has a runtime folder of its own: the lock file says where the holder is.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleInstance later(profile);
    ASSERT_EQ(later.claim(), SingleInstance::Claim::Taken);
    std::future<bool> answered = std::async(std::launch::async, [&later] { return later.handOver(3000, "launcher-42_TIME1234"); });
    WaitFor([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
    EXPECT_TRUE(answered.get());
    EXPECT_EQ(heardToken, "launcher-42_TIME1234");
    qputenv("TMPDIR", previousTemporary);
}

TEST_F(SingleInstanceTest, OnlyAFewConnectionsAreKeptAndSilentOnesAreDropped)
{
    SingleInstance first(profile);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Held);
    ASSERT_TRUE(first.listen());
    const QByteArray path = QFile::encodeName(first.socketPath());
    std::vector<int> silent;
    for (int i = 0; i < 12; ++i) {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        silent.push_back(fd);
    }
    const auto closedByTheHolder = [&] {
        int closed = 0;
        for (int fd : silent) {
            char byte;
            closed += ::recv(fd, &byte, 1, MSG_PEEK) == 0;
        }
        return closed;
    };
    // Beyond the few it keeps, the holder closes them as they come.
    EXPECT_TRUE(WaitFor([&] { return closedByTheHolder() >= 8; }, 1000)) << closedByTheHolder();
    // A real later start is answered once the silent ones have been dropped.
    EXPECT_TRUE(WaitFor([&] { return closedByTheHolder() == 12; }, 10000)) << closedByTheHolder();
    SingleInstance later(profile);
    ASSERT_EQ(later.claim(), SingleInstance::Claim::Taken);
    EXPECT_TRUE(handOverWhileLoopRuns(later));
    for (int fd : silent)
        ::close(fd);
}

TEST_F(SingleInstanceTest, ALockFileOfAnotherUserCountsAsTaken)
{
    SingleInstance first(profile);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Held);
    const QByteArray lock = QFile::encodeName(first.lockFilePath());
    if (::geteuid() != 0) {
        // This user cannot open it, as they could not open another user's.
        ASSERT_EQ(::chmod(lock.constData(), 0), 0);
        SingleInstance later(profile);
        EXPECT_EQ(later.claim(), SingleInstance::Claim::TakenByAnotherUser);
        return;
    }
    // A profile folder both may write, the lock file the first user's.
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chmod(QFile::encodeName(folders.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(profile).constData(), 0777), 0);
    const auto laterStartOfNobody = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            const bool dropped = ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0;
            SingleInstance later(profile);
            ::_exit(!dropped ? 3 : later.claim() == SingleInstance::Claim::TakenByAnotherUser ? 0 : 1);
        }
        int status = -1;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    };
    laterStartOfNobody();
    // The profile folder as the client makes it, its owner's alone: the stranger cannot enter it.
    ASSERT_EQ(::chmod(QFile::encodeName(profile).constData(), 0700), 0);
    laterStartOfNobody();
}

TEST_F(SingleInstanceTest, TheSocketIsOnlyForItsOwnUser)
{
    // The fallback folder this test opens up to a stranger is made in a temporary folder of its
    // own (which the stranger may pass through), never the machine's /tmp/quelmarsaas-<uid>.
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(temporary.path()).constData(), 0711), 0);
    const QByteArray previousTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const auto restoreTemporary = qScopeGuard([&] {
        if (previousTemporary.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTemporary);
    });
    // A runtime folder others may enter is not used.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                              | QFile::ExeOther);
    SingleInstance first(profile);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Held);
    ASSERT_TRUE(first.listen());
    EXPECT_FALSE(first.socketPath().startsWith(runtime.path() + "/"));
    const QFileInfo folder(QFileInfo(first.socketPath()).absolutePath());
    EXPECT_EQ(folder.ownerId(), ::geteuid());
    EXPECT_EQ(int(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther)),
              0);

    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's attempt needs the rights to become one (run as root)";
    // The folder and the socket opened to everyone, so that the stranger reaches the socket and
    // only the peer check stands in the way.
    const QByteArray socketPath = QFile::encodeName(first.socketPath());
    ASSERT_EQ(::chmod(QFile::encodeName(folder.absoluteFilePath()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(socketPath.constData(), 0777), 0);
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(3);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(4); // the stranger did not even get through
        const char request[] = "activate\n";
        // The holder may hang up on the stranger before the request is even sent: that is a refusal
        // too, as is a connection closed without an answer.
        if (::send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL) != ssize_t(sizeof(request) - 1))
            ::_exit(0);
        char reply[16];
        pollfd wait { fd, POLLIN, 0 };
        const bool answered = ::poll(&wait, 1, 5000) == 1 && ::recv(fd, reply, sizeof(reply), 0) > 0;
        ::_exit(answered ? 1 : 0);
    }
    int status = -1;
    WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
    // Whatever the stranger sent is at the holder's end by now: the loop reads it in this round.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(activations, 0);
}

TEST(StartupActivation, TheLaunchTimeAndTheMessageThatCompletesTheLaunch)
{
    struct Case {
        const char* id;
        unsigned long timestamp;
        const char* remove;
    };
    const Case cases[] = {
        { "gnome-shell-1234-host-quelmarsaas-1_TIME98765", 98765, "remove: ID=\"gnome-shell-1234-host-quelmarsaas-1_TIME98765\"" },
        { "launcher_TIME12_TIME34", 34, "remove: ID=\"launcher_TIME12_TIME34\"" },
        { "no-time-in-it", 0, "remove: ID=\"no-time-in-it\"" },
        { "bad_TIMEabc", 0, "remove: ID=\"bad_TIMEabc\"" },
        { "too-late_TIME99999999999", 0, "remove: ID=\"too-late_TIME99999999999\"" },
        { "quote\"and\\slash", 0, "remove: ID=\"quote\\\"and\\\\slash\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(StartupIdTimestamp(c.id), c.timestamp);
        EXPECT_EQ(StartupRemoveMessage(c.id), QByteArray(c.remove));
    }
}
