// A pop-up's dialog and the ways its browser can go while the dialog is open: the pop-up's own
// window.close(), its opener's w.close(), the user closing the pop-up's window, the user leaving
// the client. Each time the client stays up, the main page keeps running, the dialog goes, and the
// exit afterwards is in order. The pop-up is on another site than the main page; the engine may
// still run both in one renderer, so the main page's script runs again once the dialog is gone.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

constexpr const char* kMainTitle = "^Main$";
constexpr const char* kPopupTitle = "^Popup$";
constexpr const char* kPopupHost = "popup.test";

struct DialogKind {
    const char* name;
    const char* windowTitle; // the dialog's caption
    const char* popupScript; // the pop-up's page script that opens the dialog
    bool clickOpens; // the dialog needs the user's click in the pop-up
    bool stopsScript; // the dialog holds the pop-up's script: its own close waits for the answer
    const char* answerKey = "Return"; // the user's answer that lets a held script go on
};

// The page's own dialogs are captioned with its host; Qt's file chooser in the client's language;
// the login box comes for a fetch the server answers with 401; the print dialog in the client's
// language. The leave-page question comes for a reload of the touched pop-up: its own close, on
// the way out, is not asked about again.
const DialogKind kKinds[] = {
    { "alert", "^popup\\.test$", "addEventListener('load', () => setTimeout(() => alert('a'), 100));", false, true },
    { "confirm", "^popup\\.test$", "addEventListener('load', () => setTimeout(() => confirm('c'), 100));", false, true },
    { "prompt", "^popup\\.test$", "addEventListener('load', () => setTimeout(() => prompt('p', 'x'), 100));", false,
      true },
    // The engine asks before a page the user has touched is left.
    { "leave", "^popup\\.test$",
      "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"
      "addEventListener('click', () => setTimeout(() => location.reload(), 100));",
      true, true },
    { "chooser", "^打开$",
      "document.body.innerHTML = '<label style=\"display:block;width:100vw;height:100vh\">"
      "<input type=file></label>';",
      true, false },
    { "login", "^需要登录$", "fetch('/auth');", false, false },
    // A page's print() waits for the client's print dialog; the user cancels it.
    { "print", "^打印$", "addEventListener('load', () => setTimeout(() => print(), 100));", false, true, "Escape" },
};

enum class Way { Own, Opener, UserClosesPopup };
const char* WayName(Way way)
{
    switch (way) {
    case Way::Own: return "the pop-up's own window.close()";
    case Way::Opener: return "the opener's w.close()";
    case Way::UserClosesPopup: return "the user closing the pop-up's window";
    }
    return "";
}

class DialogLifetimes : public ClientTest, public ::testing::WithParamInterface<DialogKind> {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_TRUE(display->startWindowManager());
        m_openerClose = std::make_unique<PageCue>(*api, "/opener-close");
        m_ownClose = std::make_unique<PageCue>(*api, "/own-close");
        // The main page beats while it runs; a click opens the pop-up, as a user's click does.
        api->page(kStartPath, "<html><head><title>Main</title></head><body style='height:100vh'>main<script>"
                              "let beats = 0; setInterval(() => fetch('/beat?n=' + beats++), 250);"
                              "let w = null;"
                              "addEventListener('click', () => { w = window.open('http://"
                                  + std::string(kPopupHost) + ":" + std::to_string(api->port())
                                  + "/popup', 'p', 'width=600,height=450'); });"
                              + std::string(kHoverReport) + "{" + m_openerClose->script("if (w) w.close();")
                                  + "}</script></body></html>");
        const DialogKind& kind = GetParam();
        api->handle("/auth", [](const httplib::Request&, httplib::Response& response) {
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"Popup\"");
        });
        api->page("/popup", "<html><head><title>Popup</title></head><body style='height:100vh'>popup<script>"
                                + std::string(kHoverReport) + kind.popupScript + "{"
                                + m_ownClose->script("window.close();") + "}</script></body></html>");
        HostRules rules = ServiceHostRules(api->port());
        rules.map(kPopupHost, api->port());
        ASSERT_TRUE(startClient({}, &rules));
        m_main = display->waitForWindow(kMainTitle, 60s);
        ASSERT_FALSE(m_main.empty()) << clientLog();
    }

    // The main page's script still runs: a beat arrives from now on.
    bool mainPageBeats()
    {
        const size_t before = api->requestsFor("/beat").size();
        return WaitUntil([&] { return api->requestsFor("/beat").size() > before + 1; }, 15s);
    }

    // Opens the pop-up and its dialog; the dialog's window.
    std::string openPopupWithDialog()
    {
        m_openerClose->take();
        m_ownClose->take();
        if (!ClickPage(*display, m_main, 400, 400, *api))
            return std::string();
        const std::string popup = display->waitForWindow(kPopupTitle, 30s);
        if (popup.empty())
            return std::string();
        m_popup = popup;
        if (GetParam().clickOpens && !ClickPage(*display, popup, 200, 200, *api))
            return std::string();
        return display->waitForWindow(GetParam().windowTitle, 30s);
    }

    bool dialogAndPopupGone()
    {
        return display->waitForNoWindow(GetParam().windowTitle, 20s) && display->waitForNoWindow(kPopupTitle, 20s);
    }

    std::unique_ptr<PageCue> m_openerClose;
    std::unique_ptr<PageCue> m_ownClose;
    std::string m_main;
    std::string m_popup;
};

TEST_P(DialogLifetimes, ThePopupGoesInEveryWayWhileItsDialogIsOpenAndTheClientLivesOn)
{
    const DialogKind& kind = GetParam();
    for (const Way way : { Way::Own, Way::Opener, Way::UserClosesPopup }) {
        SCOPED_TRACE(WayName(way));
        const std::string dialog = openPopupWithDialog();
        ASSERT_FALSE(dialog.empty()) << clientLog();
        // A dialog that does not hold its page's script holds no other page either.
        if (!kind.stopsScript) {
            EXPECT_TRUE(mainPageBeats()) << "the main page stands still while the dialog is up";
        }
        switch (way) {
        case Way::Own: m_ownClose->give(); break;
        case Way::Opener: m_openerClose->give(); break;
        case Way::UserClosesPopup: ASSERT_TRUE(display->requestClose(m_popup)); break;
        }
        // A dialog that holds its page's script holds the page's close too, and the opener's
        // (the close runs in the pop-up's renderer): the user's answer lets it go on (OK; for the
        // question before leaving: leave, or the page's close would ask it again).
        if (way != Way::UserClosesPopup && kind.stopsScript && !display->waitForNoWindow(kind.windowTitle, 3s))
            display->key(dialog, kind.answerKey);
        EXPECT_TRUE(dialogAndPopupGone()) << clientLog();
        ASSERT_TRUE(client.running()) << clientLog();
        EXPECT_TRUE(mainPageBeats()) << clientLog();
    }

    // Last, the user leaves the client while the pop-up's dialog is open.
    ASSERT_FALSE(openPopupWithDialog().empty()) << clientLog();
    ASSERT_TRUE(display->requestClose(m_main));
    const std::string question = display->waitForWindow(kExitQuestionTitle, 20s);
    ASSERT_FALSE(question.empty()) << clientLog();
    EXPECT_TRUE(display->waitForNoWindow(kind.windowTitle, 10s)) << "the dialog goes when the question comes";
    ASSERT_TRUE(display->key(question, "Return"));
    const std::optional<int> code = client.waitForExit(60s);
    ASSERT_TRUE(code.has_value()) << clientLog();
    EXPECT_EQ(*code, 0) << clientLog();
    EXPECT_TRUE(WaitUntil([] { return LiveEngineProcesses().empty(); }, 20s))
        << LiveEngineProcesses().size() << " engine processes left";
}

INSTANTIATE_TEST_SUITE_P(EachDialog, DialogLifetimes, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<DialogKind>& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
