// What the shell window looks like from outside: its pixels, where it lies on the screen and how
// much frame the window manager gives it. Read straight from the X server, so a test compares
// colours without going through an image file.
#pragma once

#include "loopback_server.h"
#include "x_display.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;
using Display = struct _XDisplay;

namespace e2e {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    // Within a few steps per channel: the server may dither or round what the page asked for.
    bool near(const Rgb& other, int tolerance = 8) const;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The client area of one window as it is on the screen now.
struct WindowImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels; // row by row

    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // The share (0..1) of the pixels in the rectangle, clipped to the image, that are near the colour.
    double shareOf(const Rgb& colour, const Rect& area) const;
};

// Test thread only; each call opens its own connection to the display.
std::optional<WindowImage> GrabWindow(const std::string& display, const std::string& window);

// The client area's place on the root window.
std::optional<Rect> WindowGeometry(const std::string& display, const std::string& window);

// _NET_FRAME_EXTENTS (left, right, top, bottom) the window manager put on the window; nullopt when
// it set none.
std::optional<std::vector<long>> FrameExtents(const std::string& display, const std::string& window);

// A panel along the top of the screen, as a desktop has one: a dock window that reserves its
// height (_NET_WM_STRUT_PARTIAL), so the window manager keeps other windows below it. Black.
// Test thread only; it stays while the object lives.
class TopPanel {
public:
    TopPanel(const std::string& display, int height);
    ~TopPanel();
    TopPanel(const TopPanel&) = delete;
    TopPanel& operator=(const TopPanel&) = delete;
    // Mapped by the window manager within the timeout.
    bool waitUntilShown(std::chrono::milliseconds timeout = 10s) const;

private:
    Display* m_display = nullptr;
    unsigned long m_window = 0;
};

// A page script line that reports each pointer move over the page to its server as /hover, with
// the page's title, which is what its window is named.
inline constexpr const char* kHoverReport
    = "addEventListener('mousemove', () => fetch('/hover?in=' + encodeURIComponent(document.title)));";

// The text with its %XX escapes undone.
std::string PercentDecoded(const std::string& text);

// Moves the pointer onto the window's point until the window's page (with kHoverReport) reports it.
// Until then something of the shell's may lie over that point (the loading overlay stays for half
// a second after the load ends) and would take a click instead of the page.
bool PointAt(const XDisplay& display, const std::string& window, int x, int y, const LoopbackServer& server,
             std::chrono::milliseconds timeout = 30s);
// PointAt, then a click there.
bool ClickPage(const XDisplay& display, const std::string& window, int x, int y, const LoopbackServer& server);

} // namespace e2e
