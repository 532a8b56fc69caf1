// Pop-ups on the real engine: a page's window.open gets a top-level window of its own, which
// closes on its own without touching the main window and stays on the screen wherever its page
// asks to put it.
#include "e2e_harness.h"
#include "shell_support.h"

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

TEST_F(ClientTest, APopupStaysWholeOnTheScreenWhereverItsPageAsks)
{
    ASSERT_TRUE(display->startWindowManager()); // a frame, as users have it
    // Opened far beyond the screen's corner and larger than it; then, when the test says so, the
    // pop-up's page moves itself past the other corner.
    api->page(kStartPath, "<html><head><title>Opener</title></head><body><script>"
                          "addEventListener('load', () => window.open('/popup', 'p', 'left=5000,top=4000,width=3000,height=2500'));"
                          "</script></body></html>");
    PageCue moveNow(*api, "/move-now");
    api->page("/popup", "<html><head><title>Popup Page</title></head><body><script>"
                            + moveNow.script("moveTo(-6000, -6000); resizeTo(400, 300); fetch('/moved');")
                            + "</script></body></html>");
    ASSERT_TRUE(startClient());
    const std::string popup = display->waitForWindow("^Popup Page$", 60s);
    ASSERT_FALSE(popup.empty()) << clientLog();

    // The frame and the client area inside 1600 x 1000, the screen's whole area (no panels here).
    const auto placed = [&](Rect& client) {
        const auto geometry = WindowGeometry(display->name(), popup);
        const auto frame = FrameExtents(display->name(), popup);
        if (!geometry || !frame || frame->size() != 4)
            return false;
        client = *geometry;
        const long left = (*frame)[0], right = (*frame)[1], top = (*frame)[2], bottom = (*frame)[3];
        return top > 0 && client.x - left >= 0 && client.y - top >= 0 && client.x + client.width + right <= 1600
            && client.y + client.height + bottom <= 1000;
    };
    Rect opened;
    EXPECT_TRUE(WaitUntil([&] { return placed(opened); }, 10s))
        << "at " << opened.x << "," << opened.y << " size " << opened.width << "x" << opened.height;
    // Cut to the screen, not shrunk to nothing.
    EXPECT_GT(opened.width, 1000);
    EXPECT_GT(opened.height, 600);

    moveNow.give();
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/moved"; }, 20s));
    Rect moved;
    EXPECT_TRUE(WaitUntil([&] { return placed(moved) && moved.width < 600 && moved.x < 100 && moved.y < 100; }, 10s))
        << "at " << moved.x << "," << moved.y << " size " << moved.width << "x" << moved.height;
}

} // namespace
} // namespace e2e
