// The shell window on the real engine and a real window manager, on screens of common sizes: it
// keeps its designed 1440 × 900 where the screen holds it, and on smaller screens fits inside,
// centred, with its title bar on the screen.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace e2e {
namespace {

TEST_F(ClientTest, TheWindowFitsTheScreenWithItsTitleBarVisible)
{
    api->page(kStartPath, "<html><head><title>Fit</title></head><body>fit</body></html>");
    const struct {
        const char* screen;
        int width;
        int height;
        bool design; // the designed client size fits
    } screens[] = {
        { "1366x768", 1366, 768, false },
        { "1280x800", 1280, 800, false },
        { "1600x1000", 1600, 1000, true },
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.screen);
        display = std::make_unique<XDisplay>(screen.screen);
        ASSERT_FALSE(display->name().empty());
        ASSERT_TRUE(display->startWindowManager());
        ASSERT_TRUE(startClient());
        const std::string window = display->waitForWindow("^Fit$", 60s);
        ASSERT_FALSE(window.empty()) << clientLog();
        Rect placed;
        std::vector<long> frame;
        const auto inside = [&] {
            const auto geometry = WindowGeometry(display->name(), window);
            const auto extents = FrameExtents(display->name(), window);
            if (!geometry || !extents || extents->size() != 4)
                return false;
            placed = *geometry;
            frame = *extents;
            const long left = frame[0], right = frame[1], top = frame[2], bottom = frame[3];
            const long spareX = screen.width - (placed.width + left + right);
            const long spareY = screen.height - (placed.height + top + bottom);
            // Inside the screen, title bar included, and centred to the pixel.
            return top > 0 && spareX >= 0 && spareY >= 0 && std::labs((placed.x - left) - spareX / 2) <= 1
                && std::labs((placed.y - top) - spareY / 2) <= 1;
        };
        EXPECT_TRUE(WaitUntil(inside, 20s)) << "client " << placed.x << "," << placed.y << " " << placed.width << "x"
                                           << placed.height << " frame " << (frame.size() == 4 ? frame[2] : -1);
        if (screen.design) {
            EXPECT_EQ(placed.width, 1440);
            EXPECT_EQ(placed.height, 900);
        } else {
            // As large as the screen allows.
            EXPECT_EQ(placed.width + frame[0] + frame[1], screen.width);
            EXPECT_EQ(placed.height + frame[2] + frame[3], screen.height);
        }
        client.terminate();
    }
}

} // namespace
} // namespace e2e
