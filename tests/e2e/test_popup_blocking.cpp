// Pop-ups on the real engine, by who asks: another site's page opens no window from a timer and
// one per click, however many it asks for; the service's pages open what they script, but never
// more than twenty windows at once.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// Page script: burst(n, tag) asks for n windows and gives how many it got. The windows are small
// and kept in the screen's corner, off the page the test clicks.
const std::string kBurst = "const burst = (n, tag) => { let opened = 0; for (let i = 0; i < n; ++i) {"
                           "  if (window.open('/popup?' + tag + '=' + i, '_blank', 'width=200,height=150,left=1390,top=840'))"
                           "    ++opened; } return opened; };";

std::string PopupPage(const std::string& title)
{
    return "<html><head><title>" + title + "</title></head><body>pop-up</body></html>";
}

size_t Count(const XDisplay& display, const std::string& titleRegex)
{
    return display.findWindows(titleRegex).size();
}

TEST_F(ClientTest, AnotherSitesPageOpensNoPopupFromATimerAndOnePerClick)
{
    api->handle(kStartPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("http://evil.test/flood");
    });
    api->page("/flood", "<html><head><title>Flood</title><style>body { margin: 0 } button { width: 100vw; height: 100vh }"
                        "</style></head><body><button id=b>open</button><script>"
                            + kBurst
                            + "addEventListener('load', () => setTimeout(() => fetch('/timer?opened=' + burst(200, 't')), 300));"
                              "let clicks = 0;"
                              "document.getElementById('b').addEventListener('click', () => ++clicks > 2"
                              "  ? window.open('/last', '_blank', 'width=200,height=150,left=1390,top=840')"
                              "  : fetch('/clicked?opened=' + burst(5, 'c')));"
                            + kHoverReport + "</script></body></html>");
    api->page("/popup", PopupPage("Flood Popup"));
    api->page("/last", PopupPage("Last Popup"));
    const HostRules rules = ServiceHostRules(api->port()).map("evil.test", api->port());
    ASSERT_TRUE(startClient({}, &rules));

    RecordedRequest timer;
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/timer"; }, 60s, &timer))
        << clientLog();
    EXPECT_EQ(timer.query, "opened=0");
    EXPECT_TRUE(api->requestsFor("/popup").empty());
    const std::string main = display->waitForWindow("^Flood$", 10s);
    ASSERT_FALSE(main.empty());

    // Each click opens one window of the five it asks for.
    for (size_t click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        const size_t before = api->requestsFor("/clicked").size();
        ASSERT_TRUE(ClickPage(*display, main, 300, 300, *api));
        ASSERT_TRUE(WaitUntil([&] { return api->requestsFor("/clicked").size() > before; }, 20s));
        EXPECT_EQ(api->requestsFor("/clicked").back().query, "opened=1");
        EXPECT_TRUE(WaitUntil([&] { return Count(*display, "^Flood Popup$") == click; }, 30s))
            << Count(*display, "^Flood Popup$");
    }
    // A third click opens a pop-up of another page. The client is asked for its window after every
    // window the page asked for before, and its title shows once its page has loaded: by then a
    // window made for any of those, and its page's request, would have come.
    ASSERT_TRUE(ClickPage(*display, main, 300, 300, *api));
    EXPECT_FALSE(display->waitForWindow("^Last Popup$", 30s).empty()) << clientLog();
    EXPECT_EQ(Count(*display, "^Flood Popup$"), 2u);
    EXPECT_EQ(api->requestsFor("/popup").size(), 2u);
}

TEST_F(ClientTest, AServicePageOpensWhatItScriptsUpToTwentyWindows)
{
    PageCue again(*api, "/again");
    api->page(kStartPath, "<html><head><title>Receipts</title></head><body><script>" + kBurst
                              + "addEventListener('load', () => setTimeout(() => fetch('/first?opened=' + burst(25, 'a')), 300));"
                              + again.script("fetch('/second?opened=' + burst(3, 'b'));") + "</script></body></html>");
    api->page("/popup", PopupPage("Receipt Popup"));
    ASSERT_TRUE(startClient());

    // The five beyond the limit get no window.
    RecordedRequest first;
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/first"; }, 60s, &first))
        << clientLog();
    EXPECT_EQ(first.query, "opened=20");
    EXPECT_TRUE(WaitUntil([&] { return Count(*display, "^Receipt Popup$") == 20; }, 60s))
        << Count(*display, "^Receipt Popup$") << " windows; the page got " << first.query;

    // At the limit a script gets no window. The client is asked for these after every window of
    // the first burst: a window made for one of its five would have asked for its page by now.
    again.give();
    RecordedRequest second;
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/second"; }, 30s, &second));
    EXPECT_EQ(second.query, "opened=0");
    EXPECT_EQ(Count(*display, "^Receipt Popup$"), 20u);
    EXPECT_EQ(api->requestsFor("/popup").size(), 20u);
    EXPECT_TRUE(client.running());
}

} // namespace
} // namespace e2e
