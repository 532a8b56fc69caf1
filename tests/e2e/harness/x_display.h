// A real X server for one test (Xvfb on a free display), an optional window manager, and what a
// user does and sees there: windows by title, close requests, keys, clicks, screenshots.
#pragma once

#include "wait.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

// Owned by the test's thread.
class XDisplay {
public:
    // Starts Xvfb with a screen of this size ("WIDTHxHEIGHT", 24 bit); name() is empty when it could
    // not start.
    explicit XDisplay(const std::string& screenSize = "1600x1000");
    ~XDisplay(); // stops the window manager and the server
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    const std::string& name() const { return m_name; } // ":N"
    bool startWindowManager(std::chrono::milliseconds timeout = 30s); // openbox

    // Window ids (decimal, as xdotool prints them) whose title matches the regular expression.
    std::vector<std::string> findWindows(const std::string& titleRegex, bool onlyVisible = true) const;
    // The first match, once one appears; empty at the timeout.
    std::string waitForWindow(const std::string& titleRegex, std::chrono::milliseconds timeout = 30s) const;
    bool waitForNoWindow(const std::string& titleRegex, std::chrono::milliseconds timeout = 30s) const;
    std::string windowName(const std::string& window) const;
    // The window manager's shown windows whose process (_NET_WM_PID) is one of pids, in one look.
    std::vector<std::string> windowsOfProcesses(const std::vector<pid_t>& pids) const;
    // What a window's close button does: the WM_DELETE_WINDOW protocol message.
    bool requestClose(const std::string& window) const;
    bool focus(const std::string& window) const;
    // Whether a client can connect to the server now.
    bool acceptsConnections() const;
    // Keys in xdotool's names ("Return", "F12", "ctrl+p"), typed into the focused window.
    bool key(const std::string& window, const std::string& keys) const;
    // A click at window-relative coordinates (button 1 left, 3 right).
    bool click(const std::string& window, int x, int y, int button = 1) const;
    bool screenshot(const std::string& pngPath) const;
    // A window's inner size; false when it cannot be asked.
    bool windowSize(const std::string& window, int& width, int& height) const;
    // The colours (0xRRGGBB) of a rectangle of the window as it is drawn now, row by row; empty
    // when it cannot be read.
    std::vector<uint32_t> windowPixels(const std::string& window, int x, int y, int width, int height) const;
    // The clipboard's text (a message box copies its caption and text there on Ctrl+C); empty
    // when no owner answered within the timeout.
    std::string clipboardText(std::chrono::milliseconds timeout = 5s) const;
    // A box's caption and text, copied as a user would: the box focused and Ctrl+C pressed until
    // the clipboard holds `expected` (the window manager gives the focus late) or the timeout
    // ends. The last text copied.
    std::string copyBoxText(const std::string& box, const std::string& expected,
        std::chrono::milliseconds timeout = 20s) const;
    // Runs an X tool against this display.
    ProgramResult run(std::vector<std::string> argv) const;

private:
    std::string m_name;
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
};

} // namespace e2e
