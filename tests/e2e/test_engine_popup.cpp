// Pop-ups on the real engine: a page's window.open gets a top-level window of its own, which
// closes on its own without touching the main window.
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST_F(ClientTest, PopupOpensInItsOwnWindowAndClosesAlone)
{
    api->page(kStartPath, "<html><head><title>Opener</title></head><body>"
                          "<script>addEventListener('load', () => window.open('/popup', 'p', 'width=500,height=400'));"
                          "</script></body></html>");
    api->page("/popup", "<html><head><title>Popup Page</title></head><body>pop-up</body></html>");
    ASSERT_TRUE(startClient());

    RecordedRequest popupRequest;
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/popup"; }, 60s, &popupRequest))
        << clientLog();
    EXPECT_EQ(popupRequest.host, "api.quelmarsaas.example");
    const std::string popup = display->waitForWindow("^Popup Page$");
    const std::string main = display->waitForWindow("^Opener$");
    ASSERT_FALSE(popup.empty());
    ASSERT_FALSE(main.empty());
    EXPECT_NE(popup, main);

    ASSERT_TRUE(display->requestClose(popup));
    EXPECT_TRUE(display->waitForNoWindow("^Popup Page$"));
    EXPECT_FALSE(display->findWindows("^Opener$").empty());
    EXPECT_TRUE(client.running());
}

} // namespace
} // namespace e2e
