#include "shell/window_fit.h"

#include <algorithm>

PlacementRect FitMainWindow(int designWidth, int designHeight, const FrameMargins& frame, const PlacementRect& available)
{
    const int frameWidth = std::max(0, frame.left) + std::max(0, frame.right);
    const int frameHeight = std::max(0, frame.top) + std::max(0, frame.bottom);
    PlacementRect placed;
    placed.width = std::max(1, std::min(designWidth, available.width - frameWidth));
    placed.height = std::max(1, std::min(designHeight, available.height - frameHeight));
    // Centred; an area too small even for the frame keeps its top-left corner, title bar first.
    placed.x = available.x + std::max(0, (available.width - placed.width - frameWidth) / 2);
    placed.y = available.y + std::max(0, (available.height - placed.height - frameHeight) / 2);
    return placed;
}
