// Pages that stop answering or flood the window, on the real engine: a page in a loop is offered
// the way back once the user's click goes unanswered, in its own window; a page that sets its
// title thousands of times a second changes the caption a few times a second and the exit
// question still comes.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace e2e {
namespace {

// A page that loops for ever once the test's word has come (and says so first).
std::string LoopingPage(const std::string& title, const PageCue& cue)
{
    return "<html><head><title>" + title + "</title></head><body style='height:100vh'>" + title
        + "<script>addEventListener('load', () => fetch('/loaded'));" + kHoverReport
        + cue.script("fetch('/looping').then(() => { for (;;) {} });") + "</script></body></html>";
}

class HungPageQuestion : public AccessibleClientTest {
protected:
    void SetUp() override
    {
        AccessibleClientTest::SetUp();
        ASSERT_TRUE(display->startWindowManager());
    }
    bool offered() const
    {
        const std::vector<std::string> buttons = bus.names("push button");
        return std::find(buttons.begin(), buttons.end(), "重新载入") != buttons.end()
            && std::find(buttons.begin(), buttons.end(), "等待") != buttons.end();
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
    // The pointer on the page, not on the loading overlay that stays a moment after the load.
    ASSERT_TRUE(PointAt(*display, window, 700, 450, *api));
    cue.give();
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/looping"; }, 30s));
    // Loaded again, the page stays still.
    cue.take();
    const size_t starts = api->requestsFor(kStartPath).size();
    const size_t loads = api->requestsFor("/loaded").size();

    // The click goes unanswered; the question follows, over the main window.
    ASSERT_TRUE(display->click(window, 700, 450));
    const auto clicked = std::chrono::steady_clock::now();
    ASSERT_FALSE(display->waitForWindow("^页面无响应$", 20s).empty()) << clientLog();
    std::cout << "[ figure ] question "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked).count()
              << " ms after the click\n";
    ASSERT_TRUE(WaitUntil([&] { return offered(); }, 10s)) << ::testing::PrintToString(bus.names("push button"));

    // Loading again ends the renderer and the page comes back by the crash path: asked for anew.
    ASSERT_TRUE(bus.press("push button", "重新载入"));
    ASSERT_TRUE(WaitUntil([&] { return api->requestsFor("/loaded").size() > loads; }, 30s)) << clientLog();
    EXPECT_GT(api->requestsFor(kStartPath).size(), starts);
    EXPECT_TRUE(display->waitForNoWindow("^页面无响应$", 10s));
    EXPECT_EQ(quitClient("^Hung$"), 0);
}

// The window a dialog stands over (its transient parent), as xdotool numbers windows; empty when
// it has none.
std::string OwnerOf(const XDisplay& display, const std::string& window)
{
    const std::string text = display.run({ "xprop", "-id", window, "WM_TRANSIENT_FOR" }).output;
    const size_t hex = text.find("0x");
    return hex == std::string::npos ? std::string() : std::to_string(std::stoul(text.substr(hex), nullptr, 16));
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
    ASSERT_TRUE(PointAt(*display, popup, 300, 200, *api));
    cue.give();
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/looping"; }, 30s));
    cue.take();
    const size_t mainStarts = api->requestsFor(kStartPath).size();
    const size_t popupStarts = api->requestsFor("/popup").size();

    ASSERT_TRUE(display->click(popup, 300, 200));
    const std::string question = display->waitForWindow("^页面无响应$", 20s);
    ASSERT_FALSE(question.empty()) << clientLog();
    EXPECT_EQ(OwnerOf(*display, question), popup);
    ASSERT_TRUE(WaitUntil([&] { return offered(); }, 10s)) << ::testing::PrintToString(bus.names("push button"));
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

} // namespace
} // namespace e2e
