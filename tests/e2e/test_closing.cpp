// Leaving the client on the real engine, with a window manager as a user has it: the question on
// a close request, "否" keeping everything, "是" ending the process cleanly, a page's own
// window.close() ending it whatever the answer, and pop-ups closing without touching the shell.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace e2e {
namespace {

constexpr const char* kMainTitle = "^工作台$";
constexpr const char* kExitQuestionText = "确定退出 <saas云系统>?";

// The page reports every key it gets; what a click does is the test's choice.
std::string WorkPage(const std::string& onClick)
{
    return "<html><head><title>工作台</title></head><body style='height:100vh;margin:0'><script>"
           "let clicks = 0;"
           "addEventListener('keydown', e => fetch('/key?k=' + encodeURIComponent(e.key)));"
           "addEventListener('click', () => { ++clicks; "
        + onClick
        + " });"
          "addEventListener('load', () => fetch('/loaded'));"
        + kHoverReport + "</script></body></html>";
}

class Closing : public ClientTest {
protected:
    // Starts the client under a window manager and returns the main window once its page loaded.
    std::string startWithPage(const std::string& html)
    {
        if (!display->startWindowManager())
            return std::string();
        api->page(kStartPath, html);
        if (!startClient()
            || !api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s))
            return std::string();
        return display->waitForWindow(kMainTitle);
    }
    // The main page still takes input and acts on it: a key typed into it reaches the server.
    bool pageAnswers(const std::string& window, const std::string& key)
    {
        const std::string target = "/key?k=" + key;
        return display->key(window, key)
            && api->waitForRequest([&](const RecordedRequest& r) { return r.target == target; }, 10s);
    }
    bool exitedCleanly(std::chrono::milliseconds timeout = 30s)
    {
        const auto code = client.waitForExit(timeout);
        EXPECT_EQ(code, 0) << clientLog();
        EXPECT_TRUE(WaitUntil([] { return LiveEngineProcesses().empty(); }, 20s))
            << LiveEngineProcesses().size() << " engine processes left";
        return code == 0;
    }
};

TEST_F(Closing, NoKeepsTheWindowAndThePageAndTheNextCloseAsksAgain)
{
    const std::string main = startWithPage(WorkPage(""));
    ASSERT_FALSE(main.empty()) << clientLog();
    ASSERT_TRUE(ClickPage(*display, main, 700, 450, *api)); // the page takes the keys from here on

    // Each way of saying no, one close request after the other.
    const std::pair<const char*, const char*> answers[] = { { "Escape", "a" }, { "n", "b" }, { "alt+n", "c" } };
    for (const auto& [answer, probe] : answers) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(display->requestClose(main));
        const std::string question = display->waitForWindow(kExitQuestionTitle, 20s);
        ASSERT_FALSE(question.empty()) << "no question on a close request";
        if (std::string(answer) == "Escape") {
            // The box gives its caption and text on Ctrl+C.
            ASSERT_TRUE(display->key(question, "ctrl+c"));
            const std::string copied = display->clipboardText();
            EXPECT_NE(copied.find(kExitQuestionText), std::string::npos) << copied;
        }
        ASSERT_TRUE(display->key(question, answer));
        ASSERT_TRUE(display->waitForNoWindow(kExitQuestionTitle, 10s));
        EXPECT_EQ(display->findWindows(kMainTitle), std::vector<std::string> { main });
        EXPECT_TRUE(client.running());
        EXPECT_TRUE(pageAnswers(main, probe));
    }
}

TEST_F(Closing, YesHidesTheWindowAndTheProcessEndsCleanlyKeepingTheProfile)
{
    for (const char* answer : { "Return", "y" }) {
        SCOPED_TRACE(answer);
        const std::string main = startWithPage(WorkPage(""));
        ASSERT_FALSE(main.empty()) << clientLog();
        ASSERT_TRUE(display->requestClose(main));
        const std::string question = display->waitForWindow(kExitQuestionTitle, 20s);
        ASSERT_FALSE(question.empty());
        ASSERT_TRUE(display->key(question, answer));
        EXPECT_TRUE(display->waitForNoWindow(kMainTitle, 10s));
        ASSERT_TRUE(exitedCleanly());
        const std::string profile = *install / "User Data";
        ASSERT_TRUE(std::filesystem::is_directory(profile));
        EXPECT_FALSE(std::filesystem::is_empty(profile));
        EXPECT_TRUE(display->findWindows(".").empty()) << "a window outlived the client";
    }
}

TEST_F(Closing, PageWindowCloseAsksAndEndsWhateverTheAnswer)
{
    for (const char* answer : { "n", "Return" }) {
        SCOPED_TRACE(answer);
        const std::string main = startWithPage(WorkPage("window.close();"));
        ASSERT_FALSE(main.empty()) << clientLog();
        ASSERT_TRUE(ClickPage(*display, main, 700, 450, *api));
        const std::string question = display->waitForWindow(kExitQuestionTitle, 20s);
        ASSERT_FALSE(question.empty()) << "window.close() asked nothing";
        ASSERT_TRUE(display->key(question, answer));
        ASSERT_TRUE(exitedCleanly());
    }
}

TEST_F(Closing, APageClosingItselfWhileTheQuestionIsOpenEndsTheProcessWhateverTheAnswer)
{
    // The page asks its server every 200 ms whether to close; the test says so once the question
    // is open, so the browser's close and the WM_CLOSE after it happen inside the box's loop.
    const Rgb pageColour { 0x20, 0xa0, 0x40 };
    const Rect corner { 0, 0, 200, 150 }; // clear of the loading overlay and of the centred box
    PageCue closeNow(*api, "/close-now");
    for (const char* answer : { "Return", "n" }) {
        SCOPED_TRACE(answer);
        closeNow.take();
        const std::string main = startWithPage(
            "<html><head><title>工作台</title></head><body style='background:#20a040'><script>"
            "addEventListener('load', () => fetch('/loaded'));"
            + closeNow.script("fetch('/closing').then(() => window.close());") + "</script></body></html>");
        ASSERT_FALSE(main.empty()) << clientLog();
        const auto cornerShare = [&] {
            const auto image = GrabWindow(display->name(), main);
            return image ? image->shareOf(pageColour, corner) : -1.0;
        };
        ASSERT_TRUE(WaitUntil([&] { return cornerShare() > 0.99; }, 20s)) << "the page never showed";
        ASSERT_TRUE(display->requestClose(main));
        const std::string question = display->waitForWindow(kExitQuestionTitle, 20s);
        ASSERT_FALSE(question.empty());
        closeNow.give();
        ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/closing"; }, 20s));
        // The page has gone from the shell's window (or the window from the screen): the close
        // messages that follow the browser's end are handled in the box's loop.
        ASSERT_TRUE(WaitUntil([&] { return cornerShare() < 0.01; }, 20s)) << clientLog();
        EXPECT_FALSE(display->findWindows(kExitQuestionTitle).empty()) << "the box closed by itself";
        ASSERT_TRUE(display->key(question, answer));
        ASSERT_TRUE(exitedCleanly());
        EXPECT_TRUE(display->findWindows(".").empty()) << "a window outlived the client";
        api->clearRequests();
    }
}

TEST_F(Closing, ClosingPopupsNeverClosesTheShell)
{
    // Pop-ups are titled by their number; the second closes itself with window.close() once it
    // has told the server it loaded.
    api->handle("/popup", [](const httplib::Request& request, httplib::Response& response) {
        const std::string n = request.get_param_value("n");
        const std::string script = n == "2" ? "addEventListener('load', () => fetch('/closing').then(() => window.close()));"
                                            : "";
        response.set_content("<html><head><title>弹出 " + n + "</title></head><body><script>" + script
                                 + "</script></body></html>",
                             "text/html; charset=utf-8");
    });
    const std::string main
        = startWithPage(WorkPage("window.open('/popup?n=' + clicks, 'p' + clicks, 'width=500,height=400');"));
    ASSERT_FALSE(main.empty()) << clientLog();

    // By its close button.
    ASSERT_TRUE(ClickPage(*display, main, 700, 450, *api));
    const std::string first = display->waitForWindow("^弹出 1$");
    ASSERT_FALSE(first.empty()) << clientLog();
    ASSERT_TRUE(display->requestClose(first));
    ASSERT_TRUE(display->waitForNoWindow("^弹出 1$", 10s));
    // The window list is read while the pop-up's window goes away, which can fail a search once.
    EXPECT_TRUE(WaitUntil([&] { return display->findWindows(kMainTitle) == std::vector<std::string> { main }; }, 5s));
    EXPECT_TRUE(pageAnswers(main, "a"));

    // By its own window.close().
    ASSERT_TRUE(ClickPage(*display, main, 700, 450, *api));
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/closing"; }, 20s));
    ASSERT_TRUE(display->waitForNoWindow("^弹出 2$", 10s));
    // The window list is read while the pop-up's window goes away, which can fail a search once.
    EXPECT_TRUE(WaitUntil([&] { return display->findWindows(kMainTitle) == std::vector<std::string> { main }; }, 5s));
    EXPECT_TRUE(pageAnswers(main, "b"));

    EXPECT_TRUE(display->findWindows(kExitQuestionTitle).empty());
    EXPECT_TRUE(client.running());
}

} // namespace
} // namespace e2e
