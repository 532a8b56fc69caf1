/*
 * Looks at windows and pages from outside the client, over Xlib connections and through xdotool.
 * The window functions each open a connection for one question and return nothing when the window
 * or the answer is missing. PointAt() and ClickPage() join the screen to the HTTP side: they move
 * the pointer until the page itself reports it to the test's server. TopPanel instead holds its
 * connection for its whole life, because its window lasts only as long as that.
 */
#include "shell_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace e2e {

namespace {
using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

DisplayPtr openDisplay(const std::string& name)
{
    // unique_ptr does not call its deleter on null, so a display that can't be opened needs only a
    // null check by the caller.
    return DisplayPtr(XOpenDisplay(name.c_str()), XCloseDisplay);
}

Window windowId(const std::string& window)
{
    // Ids are read as decimal only; text that is no number gives 0, which names no window, and the
    // Xlib calls then fail.
    return static_cast<Window>(std::strtoul(window.c_str(), nullptr, 10));
}

// Xlib reports a bad window id through an error handler that ends the process by default; a
// window that went between the lookup and the call is an ordinary outcome here.
int ignoreErrors(Display*, XErrorEvent*)
{
    // Xlib ignores this value. The failed call still reports through its own result, which is what
    // the callers check.
    return 0;
}

int channel(unsigned long pixel, unsigned long mask)
{
    // Without this check the loop below would never end, as a zero mask has no lowest set bit to
    // reach.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    // The shifted mask is now also the channel's largest value, so the result scales to 0-255. For
    // mask 0xf800 the shift is 11 and the mask 31: a value of 16 gives 16 * 255 / 31 = 131, and 31
    // gives 255.
    const unsigned long value = (pixel >> shift) & mask;
    return static_cast<int>(value * 255 / mask);
}
} // namespace

bool Rgb::near(const Rgb& other, int tolerance) const
{
    // Each channel is compared by itself and the tolerance is inclusive: with 10, a difference of
    // 10 still counts as near.
    return std::abs(r - other.r) <= tolerance && std::abs(g - other.g) <= tolerance && std::abs(b - other.b) <= tolerance;
}

double WindowImage::shareOf(const Rgb& colour, const Rect& area) const
{
    // The area is cut to the image: x = -10 with width 30 leaves columns 0 to 19. The share is of
    // what remains, and an area wholly outside gives 0.
    const int left = std::max(0, area.x);
    const int top = std::max(0, area.y);
    const int right = std::min(width, area.x + area.width);
    const int bottom = std::min(height, area.y + area.height);
    if (right <= left || bottom <= top)
        return 0.0;
    long matching = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (at(x, y).near(colour))
                ++matching;
        }
    }
    return static_cast<double>(matching) / (static_cast<double>(right - left) * (bottom - top));
}

std::optional<WindowImage> GrabWindow(const std::string& display, const std::string& window)
{
    DisplayPtr connection = openDisplay(display);
    if (!connection)
        return std::nullopt;
    // The handler applies to the whole process, not to this connection, and stays set after the
    // return.
    XSetErrorHandler(ignoreErrors);
    XWindowAttributes attributes {};
    // XGetImage fails on a window that is not viewable, so one that is unmapped, or has an
    // unmapped parent, is turned away first.
    if (!XGetWindowAttributes(connection.get(), windowId(window), &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    XImage* image = XGetImage(connection.get(), windowId(window), 0, 0, attributes.width, attributes.height, AllPlanes,
                              ZPixmap);
    if (!image)
        return std::nullopt;
    WindowImage result;
    result.width = attributes.width;
    result.height = attributes.height;
    result.pixels.reserve(static_cast<size_t>(result.width) * result.height);
    // Pixels are stored row by row from the top left, width entries to a row.
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            result.pixels.push_back(
                { channel(pixel, image->red_mask), channel(pixel, image->green_mask), channel(pixel, image->blue_mask) });
        }
    }
    // The image is the client's own memory; closing the connection would not free it.
    XDestroyImage(image);
    return result;
}

std::optional<Rect> WindowGeometry(const std::string& display, const std::string& window)
{
    DisplayPtr connection = openDisplay(display);
    if (!connection)
        return std::nullopt;
    XSetErrorHandler(ignoreErrors);
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(connection.get(), windowId(window), &attributes))
        return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = 0;
    // The x and y in the attributes are relative to the parent, which under a window manager may
    // be its frame. Translating the window's own corner to the root gives the place on the screen.
    if (!XTranslateCoordinates(connection.get(), windowId(window), DefaultRootWindow(connection.get()), 0, 0, &x, &y,
                               &child))
        return std::nullopt;
    return Rect { x, y, attributes.width, attributes.height };
}

std::optional<std::vector<long>> FrameExtents(const std::string& display, const std::string& window)
{
    DisplayPtr connection = openDisplay(display);
    if (!connection)
        return std::nullopt;
    XSetErrorHandler(ignoreErrors);
    const Atom property = XInternAtom(connection.get(), "_NET_FRAME_EXTENTS", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Offset and length count 32-bit units, so this asks for four numbers: left, right, top and
    // bottom. A property that is not set still returns Success, with null data.
    if (XGetWindowProperty(connection.get(), windowId(window), property, 0, 4, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data)
            != Success
        || !data)
        return std::nullopt;
    std::vector<long> extents;
    if (format == 32 && items == 4) {
        // Xlib hands over format 32 items as C longs, even where a long has 64 bits, so reading
        // them as 32-bit integers would be wrong.
        const long* values = reinterpret_cast<const long*>(data);
        extents.assign(values, values + 4);
    }
    XFree(data);
    if (extents.empty())
        return std::nullopt;
    return extents;
}

std::string PercentDecoded(const std::string& text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a '%' with two hex digits after it is decoded, which also keeps stoi from throwing:
        // "a%20b" becomes "a b", while "50%" and "%zz" stay as they are. A '+' is not turned into
        // a space.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

bool PointAt(const XDisplay& display, const std::string& window, int x, int y, const LoopbackServer& server,
             std::chrono::milliseconds timeout)
{
    // Another window's page may report the pointer passing over it: only this window's counts.
    const std::string report = "in=" + display.windowName(window);
    const auto reports = [&] {
        size_t count = 0;
        for (const RecordedRequest& r : server.requestsFor("/hover"))
            count += PercentDecoded(r.query) == report;
        return count;
    };
    // Counted before the pointer moves, so reports from earlier visits do not pass for this one.
    // The server's records must not be cleared while this waits, or the count could stay below its
    // start.
    const size_t before = reports();
    return WaitUntil(
        [&] {
            // Two moves, so the pointer moves even when it already rests on the point.
            display.run({ "xdotool", "mousemove", "--sync", "--window", window, std::to_string(x + 1),
                          std::to_string(y + 1), "mousemove", "--window", window, std::to_string(x), std::to_string(y) });
            // Each attempt gives the page half a second to report before the pointer is moved
            // again; the outer wait therefore adds no pause of its own.
            return WaitUntil([&] { return reports() > before; }, 500ms);
        },
        timeout, 0ms);
}

bool ClickPage(const XDisplay& display, const std::string& window, int x, int y, const LoopbackServer& server)
{
    // No click is sent unless the page has reported the pointer, so a false result can mean either
    // step failed.
    return PointAt(display, window, x, y, server) && display.click(window, x, y);
}

} // namespace e2e

namespace e2e {

TopPanel::TopPanel(const std::string& display, int height)
    : m_display(XOpenDisplay(display.c_str()))
{
    if (!m_display)
        return;
    const int screen = DefaultScreen(m_display);
    const int width = DisplayWidth(m_display, screen);
    const Window window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, width, height, 0,
                                              BlackPixel(m_display, screen), BlackPixel(m_display, screen));
    m_window = window;
    // The type and the reserved space are set before the window is mapped, so a window manager
    // finds them when it first handles the window.
    const Atom dock = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
    // left, right, top, bottom; then the start and end of each along its edge.
    const long strut[12] = { 0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0 };
    // On a screen 1280 wide with height 24, entry 2 is 24 and entries 8 and 9 are 0 and 1279: the
    // top 24 rows across the full width. The array is of longs because Xlib expects them for
    // format 32.
    XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
    // The older property takes just the first four entries, for window managers that do not read
    // the partial one.
    XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
    XMapWindow(m_display, window);
    XSync(m_display, False);
}

TopPanel::~TopPanel()
{
    if (!m_display)
        return;
    // The window goes before the connection it was made on; after a failed open there is neither.
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

bool TopPanel::waitUntilShown(std::chrono::milliseconds timeout) const
{
    if (!m_display)
        return false;
    // A window manager that is still starting may drop the request to map it: it is asked again.
    return WaitUntil(
        [this] {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes(m_display, m_window, &attributes) && attributes.map_state == IsViewable)
                return true;
            // Mapping a window that is already mapped has no effect, so asking again is harmless.
            // The sync sends the request out of Xlib's buffer before the next pause.
            XMapWindow(m_display, m_window);
            XSync(m_display, False);
            return false;
        },
        timeout, 500ms);
}

} // namespace e2e
