// A page's own print request (window.print()) on the real engine: it opens the same print flow as
// the settings menu's Print, for the main browser and for pop-ups, and the page's call returns
// only once the flow has ended, as in a browser.
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// Qt's print dialog in the client's language (no language set: Chinese).
constexpr const char* kPrintDialogTitle = "^打印$";

// Prints once the test says so and reports how the call went.
std::string PrintingPage(const std::string& title, const PageCue& cue, const std::string& name)
{
    return "<html><head><title>" + title + "</title></head><body>printable<script>"
        + cue.script("fetch('/calling?from=" + name + "').then(() => { window.print(); fetch('/returned?from=" + name
                     + "'); });")
        + "</script></body></html>";
}

TEST_F(ClientTest, APagesPrintRequestOpensThePrintDialogAndReturnsAfterIt)
{
    ASSERT_TRUE(display->startWindowManager());
    PageCue mainPrints(*api, "/main-prints");
    PageCue popupPrints(*api, "/popup-prints");
    api->page(kStartPath, PrintingPage("Invoice", mainPrints, "main")
                  + "<script>addEventListener('load', () => window.open('/popup', 'p', 'width=500,height=400'));</script>");
    api->page("/popup", PrintingPage("Popup Invoice", popupPrints, "popup"));
    ASSERT_TRUE(startClient());
    ASSERT_FALSE(display->waitForWindow("^Popup Invoice$", 60s).empty()) << clientLog();

    const struct {
        PageCue* cue;
        std::string name;
    } pages[] = { { &mainPrints, "main" }, { &popupPrints, "popup" } };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        const std::string calling = "from=" + page.name;
        page.cue->give();
        ASSERT_TRUE(api->waitForRequest([&](const RecordedRequest& r) { return r.path == "/calling" && r.query == calling; }, 20s));
        const std::string dialog = display->waitForWindow(kPrintDialogTitle, 30s);
        ASSERT_FALSE(dialog.empty()) << clientLog();
        // The page's call waits while the dialog is up.
        EXPECT_FALSE(api->waitForRequest([&](const RecordedRequest& r) { return r.path == "/returned" && r.query == calling; }, 3s));
        ASSERT_TRUE(display->key(dialog, "Escape"));
        ASSERT_TRUE(display->waitForNoWindow(kPrintDialogTitle, 10s));
        EXPECT_TRUE(api->waitForRequest([&](const RecordedRequest& r) { return r.path == "/returned" && r.query == calling; }, 10s))
            << clientLog();
    }
    EXPECT_TRUE(client.running());
}

TEST_F(ClientTest, APageThatKeepsPrintingDoesNotHoldTheWindowInDialogs)
{
    ASSERT_TRUE(display->startWindowManager());
    PageCue printNow(*api, "/print-now");
    api->page(kStartPath, "<html><head><title>Looping</title></head><body><script>"
                              + printNow.script("for (let i = 0; i < 6; ++i) { window.print(); fetch('/returned?i=' + i); }")
                              + "</script></body></html>");
    ASSERT_TRUE(startClient());
    ASSERT_FALSE(display->waitForWindow("^Looping$", 60s).empty()) << clientLog();
    printNow.give();
    // The user cancels each dialog at once; after a few in a row the page's calls return alone.
    int dialogs = 0;
    const bool allReturned = WaitUntil(
        [&] {
            const std::string dialog = display->waitForWindow(kPrintDialogTitle, 2s);
            if (!dialog.empty()) {
                ++dialogs;
                display->key(dialog, "Escape");
                display->waitForNoWindow(kPrintDialogTitle, 10s);
            }
            return api->requestsFor("/returned").size() == 6;
        },
        60s, 100ms);
    EXPECT_TRUE(allReturned) << clientLog();
    EXPECT_EQ(dialogs, 3);
    EXPECT_TRUE(client.running());
}

} // namespace
} // namespace e2e
