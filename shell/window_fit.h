// Where the shell window goes on a screen: its designed client size where the screen's available
// area (what panels and docks leave) holds it with the window manager's frame, else as much as
// fits; the frame centred in that area, so the title bar is always on the screen.
#pragma once

#include "engine/popup_placement.h"

// x, y: the frame's top-left corner; width, height: the client area's size (at least 1 × 1).
PlacementRect FitMainWindow(int designWidth, int designHeight, const FrameMargins& frame, const PlacementRect& available);
