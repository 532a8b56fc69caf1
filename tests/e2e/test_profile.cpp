// One client per profile, and where a portable copy keeps its files: a second start on the same
// folder hands over to the running client, or follows it when it is closing; a crashed client
// never blocks the next start; two
// copies in two folders are two profiles; a copy started from elsewhere, and upgraded while it
// runs, keeps its profile, cache and downloads beside the executable.
#include "profile_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace e2e {
namespace {

namespace fs = std::filesystem;

class Profile : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        page = std::make_unique<DownloadingStartPage>(*api);
    }

    std::unique_ptr<DownloadingStartPage> page;
};

TEST_F(Profile, ASecondStartHandsOverToTheRunningClientAndACrashedOneNeverBlocks)
{
    ASSERT_TRUE(display->startWindowManager());
    ASSERT_TRUE(startClient());
    const std::string window = display->waitForWindow("^Profile$", 60s);
    ASSERT_FALSE(window.empty()) << clientLog();
    // Docks match the window to the desktop entry by its class: plain text, the entry's name.
    EXPECT_EQ(WindowClass(*display, window), "WM_CLASS(STRING) = \"quelmarsaas\", \"quelmarsaas\"");
    ExpectHandOver(*display, *api, window, clientOptions());
    EXPECT_TRUE(client.running()) << clientLog();
    ExpectStartAfterKill(client, *api, *display, clientOptions(), "^Profile$");
}

TEST_F(Profile, AStartWhileTheClientIsClosingBecomesTheNextClient)
{
    ASSERT_TRUE(startClient());
    ASSERT_FALSE(display->waitForWindow("^Profile$", 60s).empty()) << clientLog();
    api->clearRequests();
    // The running client is told to close (as a logout does) and the user starts it again at once:
    // whether the later start finds it leaving or gone, it becomes the next client. (How the
    // holder answers while leaving is shown in the shell tier; here the close is often too quick.)
    ASSERT_EQ(::kill(client.pid(), SIGTERM), 0);
    ClientProcess next;
    ClientProcess::Options options = clientOptions();
    options.logFile = temp->path() + "/next.log";
    ASSERT_TRUE(next.start(options));
    EXPECT_EQ(client.waitForExit(30s), 0) << clientLog();
    EXPECT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 60s))
        << ReadFile(options.logFile);
    EXPECT_FALSE(display->waitForWindow("^Profile$", 60s).empty());
    EXPECT_TRUE(next.running());
    next.terminate();
}

TEST_F(Profile, TwoCopiesInTwoFoldersRunSideBySide)
{
    Installation other(temp->path() + "/other");
    ASSERT_TRUE(other.writeConfig(kTrade));
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(WaitUntil([&] { return StartRequests(*api) >= 1; }, 60s)) << clientLog();

    ClientProcess second;
    ClientProcess::Options options = clientOptions();
    options.executable = other.exePath();
    ASSERT_TRUE(second.start(options));
    EXPECT_TRUE(WaitUntil([&] { return display->findWindows("^Profile$").size() == 2; }, 60s)) << clientLog();
    EXPECT_TRUE(client.running());
    EXPECT_TRUE(second.running());
    EXPECT_TRUE(PathExists(other / "User Data"));
    second.terminate();
}

TEST_F(Profile, StartedFromElsewhereAndUpgradedWhileRunningItKeepsItsFilesBesideTheExecutable)
{
    ClientProcess::Options options = clientOptions();
    options.workingDirectory = home;
    ASSERT_TRUE(client.start(options));
    // config.ini is read beside the executable: the trade code reaches the server.
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 60s)) << clientLog();
    EXPECT_EQ(api->requestsFor(kStartPath).front().query, kStartQuery);
    ASSERT_FALSE(display->waitForWindow("^Profile$", 60s).empty()) << clientLog();
    EXPECT_TRUE(PathExists(*install / "User Data"));
    EXPECT_TRUE(PathExists(*install / "cache"));

    // An upgrade replaces the executable while the client runs: its old path no longer resolves.
    ASSERT_TRUE(fs::remove(install->exePath()));
    Installation upgraded(install->folder());
    ASSERT_TRUE(PathExists(install->exePath()));

    page->download("/report.pdf");
    const std::string saved = *install / "download/report.pdf";
    EXPECT_TRUE(WaitUntil([&] { return PathExists(saved); }, 60s)) << clientLog();
    EXPECT_TRUE(WaitForOpened(*opener, saved));
    for (const char* name : { "User Data", "cache", "download" })
        EXPECT_FALSE(PathExists(home + "/" + name)) << name;
}

} // namespace
} // namespace e2e
