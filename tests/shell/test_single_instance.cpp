// One client per profile: the holder of a profile answers a later start, which ends; the lock goes
// with its holder; other profiles and other users are not served.
#include "shell_fixture.h"

#include "app/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <future>

#include <pwd.h>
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
        EXPECT_EQ(later.socketPath(), first.socketPath());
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

TEST_F(SingleInstanceTest, TheSocketIsOnlyForItsOwnUser)
{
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
        return; // another user's attempt needs the rights to become one
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    SingleInstance stranger(profile);
    stranger.claim(); // learns the socket's path; taken, as the profile is held here
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0;
        ::_exit(!dropped ? 3 : stranger.handOver(1000) ? 1 : 0);
    }
    int status = -1;
    WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    SpinFor(100);
    EXPECT_EQ(activations, 0);
}
