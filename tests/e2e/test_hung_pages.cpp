// Pages that stop answering or flood the window, on the real engine: a frame of another site that
// loops for ever, or whose renderer dies, leaves the service page around it running; a page in a
// loop is offered the way back once the user's click goes unanswered, in its own window; a page
// that sets its title thousands of times a second changes the caption a few times a second and
// the exit question still comes, and a pop-up that keeps moving and resizing itself moves its
// window a few times a second.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <sstream>

namespace e2e {
namespace {

constexpr const char* kForeignHost = "evil.test";

std::string TreeText(const ClientProcess& client)
{
    std::string text;
    for (const ProcessInfo& process : client.tree())
        text += std::to_string(process.pid) + " " + process.state + " " + process.commandLine.substr(0, 200) + "\n";
    return text;
}

// How many heartbeats reached the server after the moment.
size_t BeatsAfter(const LoopbackServer& server, std::chrono::steady_clock::time_point moment)
{
    const std::vector<RecordedRequest> beats = server.requestsFor("/beat");
    return size_t(std::count_if(beats.begin(), beats.end(),
                                [&](const RecordedRequest& r) { return r.receivedAt > moment; }));
}

// CPU time the process has used, in clock ticks; 0 when it cannot be read.
long long CpuTicks(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string field;
    long long ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14)
            ticks += std::atoll(field.c_str());
    }
    return ticks;
}

// A service page that beats to its server and embeds a frame of another site.
constexpr const char* kServicePage = "<html><head><title>Service</title></head><body>service"
                                     "<script>setInterval(() => fetch('/beat'), 200);</script>"
                                     "<iframe src='http://evil.test/frame'></iframe></body></html>";

class HungPages : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        rules = ServiceHostRules(api->port());
        rules.map(kForeignHost, api->port());
    }
    HostRules rules;
};

// The frame says it starts looping once its word has come back, so the server has seen it by then.
TEST_F(HungPages, AForeignFrameThatLoopsOrDiesLeavesTheServicePageBeating)
{
    api->page(kStartPath, kServicePage);
    api->respond("/beat", 204, "");
    api->respond("/looping", 204, "");
    api->page("/frame", "<html><body>frame<script>fetch('/looping').then(() => { for (;;) {} });</script></body></html>");
    ASSERT_TRUE(startClient({}, &rules));

    RecordedRequest looping;
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/looping"; }, 60s, &looping))
        << clientLog();
    EXPECT_TRUE(WaitUntil([&] { return BeatsAfter(*api, looping.receivedAt) >= 10; }, 30s))
        << "beats after the loop began: " << BeatsAfter(*api, looping.receivedAt) << "\n" << TreeText(client);
    // The frame runs in a renderer of its own: the busiest one.
    const std::vector<pid_t> renderers = client.renderers();
    ASSERT_GE(renderers.size(), 2u) << TreeText(client);
    const pid_t frameRenderer = *std::max_element(renderers.begin(), renderers.end(), [](pid_t a, pid_t b) {
        return CpuTicks(a) < CpuTicks(b);
    });

    // Its end is the frame's alone: the service page is not loaded again and beats on.
    const size_t starts = api->requestsFor(kStartPath).size();
    ASSERT_EQ(::kill(frameRenderer, SIGKILL), 0);
    const auto killedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([&] { return BeatsAfter(*api, killedAt) >= 15; }, 30s)) << TreeText(client);
    EXPECT_EQ(api->requestsFor(kStartPath).size(), starts) << clientLog();
    EXPECT_EQ(quitClient("^Service$"), 0);
}

// A page that loops for ever once the test's word has come (and says so first).
std::string LoopingPage(const std::string& title, const PageCue& cue)
{
    return "<html><head><title>" + title + "</title></head><body style='height:100vh'>" + title
        + "<script>addEventListener('load', () => fetch('/loaded'));" + kHoverReport
        + cue.script("fetch('/looping').then(() => { for (;;) {} });") + "</script></body></html>";
}

// The window a dialog stands over (its transient parent), as xdotool numbers windows; empty when
// it has none.
std::string OwnerOf(const XDisplay& display, const std::string& window)
{
    const std::string text = display.run({ "xprop", "-id", window, "WM_TRANSIENT_FOR" }).output;
    const size_t hex = text.find("0x");
    return hex == std::string::npos ? std::string() : std::to_string(std::stoul(text.substr(hex), nullptr, 16));
}

class HungPageQuestion : public AccessibleClientTest {
protected:
    void SetUp() override
    {
        AccessibleClientTest::SetUp();
        ASSERT_TRUE(display->startWindowManager());
    }
    bool offered() const { return bus.shows("push button", { "重新载入", "等待" }); }
    // With the pointer on the window's point (not on the loading overlay that stays a moment
    // after the load), the page is sent into its loop; loaded again, it stays still.
    void sendIntoLoop(PageCue& cue, const std::string& window, int x, int y)
    {
        ASSERT_TRUE(PointAt(*display, window, x, y, *api));
        cue.give();
        ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/looping"; }, 30s));
        cue.take();
    }
    // The click goes unanswered; the question that follows, once its buttons are read out.
    std::string questionAfterClick(const std::string& window, int x, int y)
    {
        if (!display->click(window, x, y))
            return {};
        const auto clicked = std::chrono::steady_clock::now();
        const std::string question = display->waitForWindow("^页面无响应$", 20s);
        std::cout << "[ figure ] question "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked)
                         .count()
                  << " ms after the click\n";
        if (question.empty() || !WaitUntil([&] { return offered(); }, 10s))
            return {};
        return question;
    }
};

TEST_F(HungPageQuestion, AMainPageInALoopIsOfferedTheWayBackAfterAClickAndReloadBringsItBack)
{
    PageCue cue(*api, "/go");
    api->page(kStartPath, LoopingPage("Hung", cue));
    api->respond("/loaded", 204, "");
    api->respond("/looping", 204, "");
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s)) << clientLog();
    const std::string window = display->waitForWindow("^Hung$");
    ASSERT_FALSE(window.empty());
    sendIntoLoop(cue, window, 700, 450);
    const size_t starts = api->requestsFor(kStartPath).size();
    const size_t loads = api->requestsFor("/loaded").size();

    const std::string question = questionAfterClick(window, 700, 450);
    ASSERT_FALSE(question.empty()) << ::testing::PrintToString(bus.names("push button")) << clientLog();
    EXPECT_EQ(OwnerOf(*display, question), window);

    // Loading again ends the renderer and the page comes back by the crash path: asked for anew.
    ASSERT_TRUE(bus.press("push button", "重新载入"));
    ASSERT_TRUE(WaitUntil([&] { return api->requestsFor("/loaded").size() > loads; }, 30s)) << clientLog();
    EXPECT_GT(api->requestsFor(kStartPath).size(), starts);
    EXPECT_TRUE(display->waitForNoWindow("^页面无响应$", 10s));
    EXPECT_EQ(quitClient("^Hung$"), 0);
}

// A pop-up of the service's own site shares the main page's renderer: it loops, the question
// stands over the pop-up's window, and loading again brings both pages back.
TEST_F(HungPageQuestion, AHungPopupIsOfferedTheWayBackInItsOwnWindow)
{
    PageCue cue(*api, "/go");
    api->page(kStartPath, std::string("<html><head><title>Main</title></head><body style='height:100vh'>main<script>")
                              + kHoverReport + "addEventListener('click', () => window.open('/popup', 'p', "
                              "'width=600,height=400'));</script></body></html>");
    api->page("/popup", LoopingPage("Popup", cue));
    api->respond("/loaded", 204, "");
    api->respond("/looping", 204, "");
    ASSERT_TRUE(startClient());
    const std::string main = display->waitForWindow("^Main$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    ASSERT_TRUE(ClickPage(*display, main, 700, 450, *api));
    const std::string popup = display->waitForWindow("^Popup$");
    ASSERT_FALSE(popup.empty()) << clientLog();
    sendIntoLoop(cue, popup, 300, 200);
    const size_t mainStarts = api->requestsFor(kStartPath).size();
    const size_t popupStarts = api->requestsFor("/popup").size();

    const std::string question = questionAfterClick(popup, 300, 200);
    ASSERT_FALSE(question.empty()) << ::testing::PrintToString(bus.names("push button")) << clientLog();
    EXPECT_EQ(OwnerOf(*display, question), popup);
    ASSERT_TRUE(bus.press("push button", "重新载入"));
    // The renderer both pages had is gone: each comes back in its own window.
    EXPECT_TRUE(WaitUntil([&] { return api->requestsFor("/popup").size() > popupStarts; }, 30s)) << clientLog();
    EXPECT_TRUE(WaitUntil([&] { return api->requestsFor(kStartPath).size() > mainStarts; }, 30s)) << clientLog();
    EXPECT_FALSE(display->waitForWindow("^Popup$", 30s).empty());
    EXPECT_EQ(quitClient("^Main$"), 0);
}

// Each change of the window's name, as X tells whoever watches it, over the time given.
size_t CaptionChanges(const XDisplay& display, const std::string& window, std::chrono::milliseconds during)
{
    const ProgramResult spied = RunProgram({ "stdbuf", "-oL", "xprop", "-spy", "-id", window, "_NET_WM_NAME", "WM_NAME" },
                                           { { "DISPLAY", display.name() } }, during);
    return size_t(std::count(spied.output.begin(), spied.output.end(), '\n'));
}

class TitleFlood : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_TRUE(display->startWindowManager());
    }
};

// 50 titles every 4 ms (12,500 a second) until the test's word; then the last title.
TEST_F(TitleFlood, CaptionsComeAFewTimesASecondTheLastTitleWinsAndTheExitQuestionStillComes)
{
    PageCue stop(*api, "/stop");
    api->page(kStartPath, "<html><head><title>Flood</title></head><body>flood<script>"
                          "let n = 0; const flood = setInterval(() => { for (let i = 0; i < 50; ++i) "
                          "document.title = 'Flood ' + (++n); }, 4);"
                          + stop.script("clearInterval(flood); document.title = 'Flood over';")
                          + "addEventListener('load', () => fetch('/loaded'));</script></body></html>");
    api->respond("/loaded", 204, "");
    ASSERT_TRUE(startClient());
    const std::string window = display->waitForWindow("^Flood [0-9]+$", 60s);
    ASSERT_FALSE(window.empty()) << clientLog();

    // Two properties a caption: at most ten captions a second, counted over three seconds.
    constexpr auto kWatched = 3s;
    const size_t changes = CaptionChanges(*display, window, kWatched);
    std::cout << "[ figure ] " << changes << " caption property changes in 3 s\n";
    EXPECT_LE(changes, 2u * (10 * 3 + 1));
    EXPECT_GE(changes, 4u) << "the caption does not follow the page";

    // The close is asked about under the flood, and "no" keeps the client.
    ASSERT_TRUE(display->requestClose(window));
    const auto closed = std::chrono::steady_clock::now();
    const std::string question = display->waitForWindow(kExitQuestionTitle, 10s);
    ASSERT_FALSE(question.empty()) << clientLog();
    std::cout << "[ figure ] exit question "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closed).count()
              << " ms after the close\n";
    ASSERT_TRUE(display->key(question, "Escape"));
    ASSERT_TRUE(display->waitForNoWindow(kExitQuestionTitle, 10s));

    // The page's last title is the caption once the flood ends.
    stop.give();
    EXPECT_FALSE(display->waitForWindow("^Flood over$", 10s).empty()) << display->windowName(window);
    EXPECT_EQ(quitClient("^Flood over$"), 0);
}

// A pop-up that moves and resizes itself 50 times every 4 ms follows its page a few times a
// second, and ends where the page asked last.
TEST_F(TitleFlood, APopupsMovesAndResizesReachItsWindowAFewTimesASecondTheLastOneLast)
{
    PageCue stop(*api, "/stop");
    api->page(kStartPath, std::string("<html><head><title>Main</title></head><body style='height:100vh'>main<script>")
                              + kHoverReport + "addEventListener('click', () => window.open('/popup', 'p', "
                              "'width=500,height=300'));</script></body></html>");
    api->page("/popup", "<html><head><title>Restless</title></head><body>restless<script>"
                        "let n = 0; const restless = setInterval(() => { for (let i = 0; i < 50; ++i, ++n) {"
                        " moveTo(100 + n % 200, 100 + n % 150); resizeTo(400 + n % 300, 300 + n % 200); } }, 4);"
                        + stop.script("clearInterval(restless); moveTo(150, 120); resizeTo(640, 480);"
                                      "setTimeout(() => { document.title = 'Still'; }, 1000);")
                        + "</script></body></html>");
    ASSERT_TRUE(startClient());
    const std::string main = display->waitForWindow("^Main$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    ASSERT_TRUE(ClickPage(*display, main, 700, 450, *api));
    const std::string popup = display->waitForWindow("^Restless$");
    ASSERT_FALSE(popup.empty()) << clientLog();

    // Each move or resize the window system carries out, as X tells whoever watches the window.
    const ProgramResult watched = RunProgram({ "stdbuf", "-oL", "xev", "-id", popup, "-event", "structure" },
                                             { { "DISPLAY", display->name() } }, 3s);
    size_t configures = 0;
    for (size_t at = watched.output.find("ConfigureNotify"); at != std::string::npos;
         at = watched.output.find("ConfigureNotify", at + 1))
        ++configures;
    std::cout << "[ figure ] " << configures << " configure events in 3 s\n";
    // A move and a resize at most ten times a second, each maybe told twice (the window manager's
    // own word on a move).
    EXPECT_LE(configures, 2u * 2 * (10 * 3 + 1));
    EXPECT_GE(configures, 2u) << "the window does not follow its page";

    stop.give();
    ASSERT_FALSE(display->waitForWindow("^Still$", 20s).empty());
    int width = 0;
    int height = 0;
    ASSERT_TRUE(display->windowSize(popup, width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(quitClient("^Main$"), 0);
}

} // namespace
} // namespace e2e
