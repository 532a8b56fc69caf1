// The shell window on screens large and small: the designed 1440 × 900 client area where it fits
// with the frame, else the most that fits, always centred with the title bar on the screen.
#include "shell/window_fit.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    const char* name;
    FrameMargins frame;
    PlacementRect available;
    PlacementRect expected; // frame's corner, client size
};

TEST(WindowFit, FitsTheAvailableAreaCentredWithItsTitleBarOnTheScreen)
{
    const FrameMargins openbox { 1, 22, 1, 4 };
    const FitCase cases[] = {
        { "large screen keeps the design", openbox, { 0, 0, 1920, 1080 }, { 239, 77, 1440, 900 } },
        { "exactly enough", openbox, { 0, 0, 1442, 926 }, { 0, 0, 1440, 900 } },
        { "1366 x 768 laptop", openbox, { 0, 0, 1366, 768 }, { 0, 0, 1364, 742 } },
        { "1280 x 800 with a top panel", openbox, { 0, 27, 1280, 773 }, { 0, 27, 1278, 747 } },
        { "only the height is short", openbox, { 0, 0, 1600, 800 }, { 79, 0, 1440, 774 } },
        { "area right of a dock", openbox, { 64, 0, 1856, 1080 }, { 271, 77, 1440, 900 } },
        { "second screen to the right", openbox, { 1920, 0, 1366, 768 }, { 1920, 0, 1364, 742 } },
        { "no frame yet", {}, { 0, 0, 1366, 768 }, { 0, 0, 1366, 768 } },
        { "frame larger than the area", { 10, 500, 10, 500 }, { 0, 0, 800, 600 }, { 0, 0, 780, 1 } },
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PlacementRect placed = FitMainWindow(1440, 900, c.frame, c.available);
        EXPECT_EQ(placed.x, c.expected.x);
        EXPECT_EQ(placed.y, c.expected.y);
        EXPECT_EQ(placed.width, c.expected.width);
        EXPECT_EQ(placed.height, c.expected.height);
        // The frame's top (the title bar) is inside the area.
        EXPECT_GE(placed.y, c.available.y);
        EXPECT_GE(placed.x, c.available.x);
    }
}

} // namespace
