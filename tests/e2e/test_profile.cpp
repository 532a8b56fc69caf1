// One client per profile, and where a portable copy keeps its files: a second start on the same
// folder hands over to the running client, or follows it when it is closing; a crashed client
// never blocks the next start; two
// copies in two folders are two profiles; a copy started from elsewhere, and upgraded while it
// runs, keeps its profile, cache and downloads beside the executable.
#include "profile_support.h"

#include <X11/Xlib.h>

#include <cstring>
#include <ctime>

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
    // And they show it with the application's own icon.
    EXPECT_NE(display->run({ "xprop", "-id", window, "_NET_WM_ICON" }).output.find("Icon (64 x 64)"), std::string::npos);
    ExpectHandOver(*display, *api, window, clientOptions());
    EXPECT_TRUE(client.running()) << clientLog();
    ExpectStartAfterKill(client, *api, *display, clientOptions(), "^Profile$");
}

// Listens on the display's root window for start-up notification messages, as a desktop's launch
// feedback does, and puts their texts together.
class StartupMessages {
public:
    explicit StartupMessages(const std::string& displayName)
        : m_display(XOpenDisplay(displayName.c_str()))
    {
        if (!m_display)
            return;
        m_begin = XInternAtom(m_display, "_NET_STARTUP_INFO_BEGIN", False);
        m_more = XInternAtom(m_display, "_NET_STARTUP_INFO", False);
        XSelectInput(m_display, DefaultRootWindow(m_display), PropertyChangeMask);
        XSync(m_display, False);
    }
    ~StartupMessages()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    // Waits until a complete message contains the text; false at the timeout.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout)
    {
        return m_display && WaitUntil(
                   [&] {
                       while (XPending(m_display) > 0) {
                           XEvent event;
                           XNextEvent(m_display, &event);
                           if (event.type != ClientMessage || event.xclient.format != 8)
                               continue;
                           if (event.xclient.message_type == m_begin)
                               m_partial.clear();
                           else if (event.xclient.message_type != m_more)
                               continue;
                           const char* bytes = event.xclient.data.b;
                           const std::size_t length = strnlen(bytes, 20);
                           m_partial.append(bytes, length);
                           if (length < 20)
                               m_complete.push_back(m_partial);
                       }
                       return std::any_of(m_complete.begin(), m_complete.end(),
                                          [&](const std::string& message) { return message == text; });
                   },
                   timeout);
    }
    const std::vector<std::string>& complete() const { return m_complete; }

private:
    Display* m_display;
    Atom m_begin = 0;
    Atom m_more = 0;
    std::string m_partial;
    std::vector<std::string> m_complete;
};

TEST_F(Profile, ASecondStartsLaunchIsCompletedByTheRunningClientWithItsStartupId)
{
    ASSERT_TRUE(display->startWindowManager());
    ASSERT_TRUE(startClient());
    const std::string window = display->waitForWindow("^Profile$", 60s);
    ASSERT_FALSE(window.empty()) << clientLog();
    StartupMessages launches(display->name());
    ClientProcess::Options later = clientOptions();
    // As a launcher starts it: the id carries the time of the user's click.
    const std::string id = "menu-launch-7_TIME" + std::to_string(::time(nullptr) & 0xfffffff);
    later.environment.emplace_back("DESKTOP_STARTUP_ID", id);
    ExpectHandOver(*display, *api, window, later);
    // The launch feedback of the start that ended stops: the running client says the launch is done.
    EXPECT_TRUE(launches.waitFor("remove: ID=\"" + id + "\"", 20s)) << launches.complete().size();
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
