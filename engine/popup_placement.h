// Where a pop-up's window may go when its page moves or resizes it: whole, frame included, inside
// the available area of its screen (the area panels and docks leave), so no page can put a window
// off every screen or make it larger than the screen.
#pragma once

struct PlacementRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What the window manager draws around the client area.
struct FrameMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The pop-up's new place: x, y are the frame's top-left corner (the window manager puts the
// frame there), width and height the client area's size. The requested size is kept when it
// fits and cut to the area otherwise (at least 1 × 1); the position then shifts the frame back
// inside the area, left and top edges first when the frame cannot fit at all.
PlacementRect PlacePopup(const PlacementRect& requested, const FrameMargins& frame, const PlacementRect& available);
