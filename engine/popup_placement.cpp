/*
 * Settles the size before the position, because the position's upper limit depends on the size
 * already cut.
 */
#include "engine/popup_placement.h"

#include <algorithm>

namespace {
// value moved into [low, high]; low wins when the range is empty.
int clampLowFirst(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}
} // namespace

PlacementRect PlacePopup(const PlacementRect& requested, const FrameMargins& frame, const PlacementRect& available)
{
    // A negative margin counts as 0, so it cannot widen the room for the client area.
    const int frameWidth = std::max(0, frame.left) + std::max(0, frame.right);
    const int frameHeight = std::max(0, frame.top) + std::max(0, frame.bottom);
    PlacementRect placed;
    placed.width = clampLowFirst(requested.width, 1, available.width - frameWidth);
    placed.height = clampLowFirst(requested.height, 1, available.height - frameHeight);
    // Area x 0, width 1000, frame 10, client 300: x 900 becomes 690.
    placed.x = clampLowFirst(requested.x, available.x, available.x + available.width - (placed.width + frameWidth));
    placed.y = clampLowFirst(requested.y, available.y, available.y + available.height - (placed.height + frameHeight));
    return placed;
}
