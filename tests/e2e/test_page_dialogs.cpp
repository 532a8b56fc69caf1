// A page's JavaScript dialogs on the real engine: a page that calls alert() in a loop holds
// nothing. Closing the window still asks the exit question and "是" ends the client; the check box
// of the second dialog stops the page's dialogs.
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace e2e {
namespace {

constexpr const char* kTitle = "^Loop$";
// The dialog is captioned with the page's host, not its address (which carries the trade code).
constexpr const char* kDialogTitle = "^api\\.quelmarsaas\\.example$";
constexpr int kLoops = 200;

// Each turn tells the server first (synchronously, so it arrives while the dialog is up).
const std::string kLoopPage = "<html><head><title>Loop</title></head><body>loop<script>"
                              "const report = p => { const x = new XMLHttpRequest(); x.open('GET', p, false); x.send(); };"
                              "addEventListener('load', () => setTimeout(() => {"
                              "  for (let n = 0; n < "
    + std::to_string(kLoops)
    + "; n++) { report('/alert?n=' + n); alert('第 ' + n + ' 次'); }"
      "  report('/done');"
      "}, 300));"
      "</script></body></html>";

class PageDialogs : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_TRUE(display->startWindowManager());
        api->page(kStartPath, kLoopPage);
    }

    bool dialogTurn(int n) const
    {
        const std::string query = "n=" + std::to_string(n);
        return api->waitForRequest([&](const RecordedRequest& r) { return r.path == "/alert" && r.query == query; },
                                   60s);
    }
};

TEST_F(PageDialogs, ClosingTheWindowDuringAnAlertLoopAsksTheQuestionAndYesExits)
{
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(dialogTurn(0)) << clientLog();
    const std::string dialog = display->waitForWindow(kDialogTitle, 30s);
    ASSERT_FALSE(dialog.empty()) << clientLog();
    // The user answers one and the loop brings the next.
    ASSERT_TRUE(display->key(dialog, "Return"));
    ASSERT_TRUE(dialogTurn(1));
    ASSERT_FALSE(display->waitForWindow(kDialogTitle, 30s).empty());

    const std::string main = display->waitForWindow(kTitle, 10s);
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(display->requestClose(main));
    const std::string question = display->waitForWindow(kExitQuestionTitle, 20s);
    ASSERT_FALSE(question.empty()) << clientLog();
    // The page's dialog went when the question came.
    EXPECT_TRUE(display->findWindows(kDialogTitle).empty());
    ASSERT_TRUE(display->key(question, "Return"));
    const std::optional<int> code = client.waitForExit(60s);
    ASSERT_TRUE(code.has_value()) << clientLog();
    EXPECT_EQ(*code, 0);
}

TEST_F(PageDialogs, TheSecondDialogsCheckBoxStopsThePagesDialogs)
{
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(dialogTurn(0)) << clientLog();
    std::string dialog = display->waitForWindow(kDialogTitle, 30s);
    ASSERT_FALSE(dialog.empty()) << clientLog();
    ASSERT_TRUE(display->key(dialog, "Return"));

    // The second comes at once and carries the check box, just before its OK button.
    ASSERT_TRUE(dialogTurn(1));
    ASSERT_TRUE(WaitUntil([&] {
        const auto found = display->findWindows(kDialogTitle);
        dialog = found.empty() ? std::string() : found.front();
        return !dialog.empty();
    }, 30s));
    ASSERT_TRUE(display->key(dialog, "shift+Tab"));
    ASSERT_TRUE(display->key(dialog, "space"));
    ASSERT_TRUE(display->key(dialog, "Return"));

    // The page's further alerts are answered at once: its loop runs to its end.
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/done"; }, 60s)) << clientLog();
    EXPECT_TRUE(display->findWindows(kDialogTitle).empty());
    EXPECT_TRUE(client.running());
    const std::optional<int> code = quitClient(kTitle);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

// A page that asks before it is left (beforeunload) asks in the same dialog; OK leaves it.
TEST_F(PageDialogs, LeavingAPageThatAsksTakesTheUsersOk)
{
    api->page(kStartPath, "<html><head><title>Ask</title></head><body style='height:100vh'>ask<script>"
                          "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"
                          "addEventListener('mousedown', () => fetch('/down'));"
                          "addEventListener('load', () => fetch('/loaded'));</script></body></html>");
    ASSERT_TRUE(startClient());
    const std::string main = display->waitForWindow("^Ask$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s));
    // The engine asks only for a page the user has touched.
    ASSERT_TRUE(WaitUntil(
        [&] {
            display->click(main, 700, 450);
            return api->waitForRequest([](const RecordedRequest& r) { return r.path == "/down"; }, 700ms);
        },
        30s, 0ms));
    api->clearRequests();
    ASSERT_TRUE(display->key(main, "F5"));
    const std::string dialog = display->waitForWindow(kDialogTitle, 30s);
    ASSERT_FALSE(dialog.empty()) << clientLog();
    EXPECT_TRUE(api->requestsFor(kStartPath).empty()) << "nothing is left before the answer";
    ASSERT_TRUE(display->key(dialog, "Return"));
    EXPECT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 30s));
    EXPECT_TRUE(display->waitForNoWindow(kDialogTitle, 10s));
}

// A dialog goes with its page's renderer: the page the client loads again asks its own question,
// which the user answers, rather than finding the dead document's box still up and getting no
// answer from it.
TEST_F(PageDialogs, ADialogGoesWithItsRendererAndTheReloadedPageAsksAgain)
{
    api->page(kStartPath, "<html><head><title>Ask</title></head><body>ask<script>"
                          "const report = p => { const x = new XMLHttpRequest(); x.open('GET', p, false); x.send(); };"
                          "addEventListener('load', () => setTimeout(() => {"
                          "  report('/asking'); report('/answer?ok=' + confirm('继续吗？'));"
                          "}, 300));</script></body></html>");
    const auto askedTimes = [this](size_t times) {
        return WaitUntil([&] { return api->requestsFor("/asking").size() >= times; }, 60s);
    };
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(askedTimes(1)) << clientLog();
    const std::string stale = display->waitForWindow(kDialogTitle, 30s);
    ASSERT_FALSE(stale.empty()) << clientLog();

    const pid_t renderer = client.renderer();
    ASSERT_NE(renderer, 0);
    ASSERT_EQ(::kill(renderer, SIGKILL), 0);
    // The box of the document that died goes; the page loaded again asks in a box of its own.
    ASSERT_TRUE(askedTimes(2)) << clientLog();
    std::string fresh;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto found = display->findWindows(kDialogTitle);
            const bool staleGone = std::find(found.begin(), found.end(), stale) == found.end();
            fresh = staleGone && found.size() == 1 ? found.front() : std::string();
            return !fresh.empty();
        },
        30s))
        << clientLog();
    ASSERT_TRUE(display->key(fresh, "Return"));
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/answer"; }, 30s)) << clientLog();
    const auto answers = api->requestsFor("/answer");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().query, "ok=true") << "the reloaded page's question got the user's answer";
    EXPECT_EQ(quitClient("^Ask$"), 0);
}

// The file chooser likewise: it goes with the renderer of the page it would give the files to,
// and the page is loaded again.
TEST_F(PageDialogs, AFileChooserGoesWithItsRendererAndThePageLoadsAgain)
{
    api->page(kStartPath, "<html><head><title>Pick</title></head><body>"
                          "<label style='display:block;width:100vw;height:100vh'><input type=file></label>"
                          "<script>addEventListener('load', () => fetch('/loaded'));</script></body></html>");
    api->page("/loaded", "");
    ASSERT_TRUE(startClient());
    const std::string main = display->waitForWindow("^Pick$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s));
    std::string chooser;
    ASSERT_TRUE(WaitUntil(
        [&] {
            display->click(main, 700, 450);
            chooser = display->waitForWindow("^打开$", 1s);
            return !chooser.empty();
        },
        30s, 0ms))
        << clientLog();

    const pid_t renderer = client.renderer();
    ASSERT_NE(renderer, 0);
    ASSERT_EQ(::kill(renderer, SIGKILL), 0);
    EXPECT_TRUE(display->waitForNoWindow("^打开$", 20s)) << "the chooser outlived its page's renderer";
    EXPECT_TRUE(WaitUntil([&] { return api->requestsFor("/loaded").size() >= 2; }, 30s)) << clientLog();
    EXPECT_EQ(quitClient("^Pick$"), 0);
}

// A frame without an origin of its own (sandboxed, srcdoc, data:) speaks for the page it is in:
// its dialog is captioned with that page's host, never with the client's name.
TEST_F(PageDialogs, AnOpaqueFramesAlertIsCaptionedWithTheTopPagesHost)
{
    api->handle(kStartPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("http://evil.test/framed");
    });
    api->page("/framed", "<html><head><title>Framed</title></head><body>"
                         "<iframe sandbox='allow-scripts allow-modals' srcdoc=\"<script>alert('来自沙盒')</script>\"></iframe>"
                         "<iframe src=\"data:text/html,<script>alert('来自 data')</script>\"></iframe>"
                         "</body></html>");
    const HostRules rules = ServiceHostRules(api->port()).map("evil.test", api->port());
    ASSERT_TRUE(startClient({}, &rules));
    // Both frames' alerts, one after the other, each a dialog of its own.
    std::string previous;
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown);
        std::string dialog;
        ASSERT_TRUE(WaitUntil([&] {
            const auto found = display->findWindows("^evil\\.test$");
            dialog = found.size() == 1 && found.front() != previous ? found.front() : std::string();
            return !dialog.empty();
        }, 60s)) << clientLog();
        EXPECT_TRUE(display->findWindows("Quelmarsaas").empty());
        ASSERT_TRUE(display->key(dialog, "Return"));
        previous = dialog;
    }
    EXPECT_TRUE(display->waitForNoWindow("^evil\\.test$", 20s));
    EXPECT_TRUE(display->findWindows("Quelmarsaas").empty());
}

} // namespace
} // namespace e2e
