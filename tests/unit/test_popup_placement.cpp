// A page's pop-up stays whole on its screen's available area, frame included.
#include "engine/popup_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(PopupPlacement, FrameAndClientStayInsideTheAvailableArea)
{
    // A 1600 × 1000 screen whose top 30 rows a panel takes; frames of 4 at the sides and the
    // bottom and a 20-row title bar.
    const PlacementRect area { 0, 30, 1600, 970 };
    const FrameMargins frame { 4, 20, 4, 4 };
    struct Case {
        const char* name;
        PlacementRect requested;
        PlacementRect expected;
    };
    const Case cases[] = {
        { "fits: unchanged", { 100, 100, 500, 400 }, { 100, 100, 500, 400 } },
        { "touching every edge", { 0, 30, 1592, 946 }, { 0, 30, 1592, 946 } },
        { "off to the right and below", { 3000, 3000, 500, 400 }, { 1092, 576, 500, 400 } },
        { "off to the left and above", { -3000, -3000, 500, 400 }, { 0, 30, 500, 400 } },
        { "title bar under the panel", { 100, 10, 500, 400 }, { 100, 30, 500, 400 } },
        { "frame over the right edge by one", { 1093, 100, 500, 400 }, { 1092, 100, 500, 400 } },
        { "larger than the screen", { 200, 200, 5000, 4000 }, { 0, 30, 1592, 946 } },
        { "one side too large", { 300, 100, 500, 4000 }, { 300, 30, 500, 946 } },
        { "empty size", { 100, 100, 0, -5 }, { 100, 100, 1, 1 } },
        { "extreme values", { -2147483647, 2147483647, 2147483647, -2147483647 }, { 0, 975, 1592, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlacementRect placed = PlacePopup(c.requested, frame, area);
        EXPECT_EQ(placed.x, c.expected.x);
        EXPECT_EQ(placed.y, c.expected.y);
        EXPECT_EQ(placed.width, c.expected.width);
        EXPECT_EQ(placed.height, c.expected.height);
    }
}

TEST(PopupPlacement, AnAreaOnAnotherScreenAndAnAreaSmallerThanTheFrame)
{
    // A second screen to the right of the first: its own area bounds the pop-up.
    const PlacementRect right { 1920, 0, 1280, 1024 };
    const PlacementRect onRight = PlacePopup({ 0, 0, 800, 600 }, {}, right);
    EXPECT_EQ(onRight.x, 1920);
    EXPECT_EQ(onRight.y, 0);
    EXPECT_EQ(onRight.width, 800);
    // No room even for the frame: the least size, the frame's top-left corner on the area's.
    const PlacementRect tiny = PlacePopup({ 50, 50, 800, 600 }, { 10, 30, 10, 10 }, { 0, 0, 15, 20 });
    EXPECT_EQ(tiny.x, 0);
    EXPECT_EQ(tiny.y, 0);
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);
}

} // namespace
