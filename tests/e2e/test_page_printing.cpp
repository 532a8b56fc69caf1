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

TEST_F(ClientTest, APageThatKeepsPrintingGetsFewerAndFewerDialogs)
{
    ASSERT_TRUE(display->startWindowManager());
    PageCue printNow(*api, "/print-now");
    api->page(kStartPath, "<html><head><title>Looping</title></head><body><script>"
                              + printNow.script("setInterval(() => { window.print(); fetch('/tick'); }, 2100);")
                              + "</script></body></html>");
    ASSERT_TRUE(startClient());
    ASSERT_FALSE(display->waitForWindow("^Looping$", 60s).empty()) << clientLog();
    printNow.give();
    // For a minute the user cancels each dialog as it comes; the page backs off 2 s, 4 s, 8 s...
    // after each, and every request within the wait starts it again.
    int dialogs = 0;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
        const std::string dialog = display->waitForWindow(kPrintDialogTitle, 1s);
        if (dialog.empty())
            continue;
        ++dialogs;
        WaitUntil(
            [&] {
                display->key(dialog, "Escape");
                return display->waitForNoWindow(kPrintDialogTitle, 1s);
            },
            10s);
    }
    EXPECT_GE(dialogs, 1);
    EXPECT_LE(dialogs, 4);
    // The page's calls returned all along: it kept ticking.
    EXPECT_GE(api->requestsFor("/tick").size(), 15u);
    EXPECT_TRUE(client.running());
}

TEST_F(ClientTest, APagesScriptLearnsNoPrintKeyAndCannotPrintByAddress)
{
    ASSERT_TRUE(display->startWindowManager());
    PageCue printNow(*api, "/cue-one");
    PageCue tryAddress(*api, "/cue-two");
    // The page watches everything its world can see of a print: its requests, their headers and
    // the resources loaded.
    api->page(kStartPath, R"(<html><head><title>Watching</title></head><body>watching<script>
const seen = [];
const open = XMLHttpRequest.prototype.open;
XMLHttpRequest.prototype.open = function (method, url) { seen.push(String(url)); return open.apply(this, arguments); };
const setHeader = XMLHttpRequest.prototype.setRequestHeader;
XMLHttpRequest.prototype.setRequestHeader = function (name, value) { seen.push(name + ': ' + value); return setHeader.apply(this, arguments); };
const realFetch = window.fetch;
window.fetch = function (url) { seen.push(String(url)); return realFetch.apply(this, arguments); };
new PerformanceObserver((list) => list.getEntries().forEach((e) => seen.push(e.name))).observe({ entryTypes: ['resource'] });
const report = () => realFetch('/seen?' + encodeURIComponent(seen.filter((s) => /print/i.test(s)).join(' ')));
</script><script>{)"
                  + printNow.script("window.print(); setTimeout(report, 500);") + "}</script><script>{"
                  + tryAddress.script(
                      "const address = 'quelmarsaas-print://print/print?whole=1';"
                      "const frame = document.createElement('iframe'); frame.src = address; document.body.appendChild(frame);"
                      "new Image().src = address;"
                      "setTimeout(() => { realFetch('/tried'); location.href = address; }, 500);"
                      "setInterval(() => realFetch('/alive'), 300);")
                  + "}</script></body></html>");
    ASSERT_TRUE(startClient());
    const std::string main = display->waitForWindow("^Watching$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    printNow.give();
    const std::string dialog = display->waitForWindow(kPrintDialogTitle, 30s);
    ASSERT_FALSE(dialog.empty()) << clientLog();
    ASSERT_TRUE(display->key(dialog, "Escape"));
    ASSERT_TRUE(display->waitForNoWindow(kPrintDialogTitle, 10s));
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/seen"; }, 20s));
    EXPECT_EQ(api->requestsFor("/seen").front().query, "") << "the page saw its print request";

    // The print address as a frame, an image and the page's own address: no dialog, and the page
    // stays where it is.
    tryAddress.give();
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/tried"; }, 20s));
    EXPECT_TRUE(display->waitForWindow(kPrintDialogTitle, 5s).empty());
    const size_t alive = api->requestsFor("/alive").size();
    EXPECT_TRUE(WaitUntil([&] { return api->requestsFor("/alive").size() > alive + 3; }, 10s)) << clientLog();
    EXPECT_FALSE(display->waitForWindow("^Watching$", 1s).empty());
    EXPECT_TRUE(client.running());
}

} // namespace
} // namespace e2e
