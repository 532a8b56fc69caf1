/*
 * Runs a private X server for a test and drives it along two paths. Searches, focus, keys, clicks
 * and screenshots go through command line tools started by run(), while window lists, close
 * requests, sizes, pixels and the clipboard use short Xlib connections opened for one call. Window
 * ids pass between the two as decimal strings. The constructor has to learn the display's number
 * first, since everything else addresses the server by that name, and key() and copyBoxText()
 * build on focus(). State that lasts between calls is the name and the two child processes, which
 * the destructor ends.
 */
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <regex>
#include <sstream>

extern char** environ;

namespace e2e {

namespace {
// A connection of the test's own to the display. A window may go at any moment (a page closes
// it): an X error of a request about it is the caller's failed answer, never Xlib's default
// handler, which ends the whole test process. Test thread only.
class XConnection {
public:
    // The error handler belongs to the whole process, not to one connection, so the one replaced
    // is kept for the destructor to put back. Without a display nothing is installed and nothing
    // needs restoring.
    explicit XConnection(const std::string& name)
        : m_display(XOpenDisplay(name.c_str()))
    {
        if (m_display)
            m_previous = XSetErrorHandler(&XConnection::noteError);
        s_failed = false;
    }
    // Errors arrive later than the requests that caused them. The sync collects the outstanding
    // ones while noteError is still installed; after the restore they would reach the previous
    // handler.
    ~XConnection()
    {
        if (!m_display)
            return;
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
        XCloseDisplay(m_display);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    // Null when the display could not be opened; callers check this before any request, and before
    // succeeded().
    Display* get() const { return m_display; }
    // Waits for the server's answers: true when none of the requests so far failed.
    bool succeeded() const
    {
        XSync(m_display, False);
        return !s_failed;
    }

private:
    static int noteError(Display*, XErrorEvent*)
    {
        s_failed = true;
        return 0;
    }

    // Static because Xlib calls the handler as a plain function with no pointer to this object.
    // Connections on one thread share the flag, and a new one clears it.
    static inline thread_local bool s_failed = false;
    Display* m_display;
    XErrorHandler m_previous = nullptr;
};

// Starts a program found on PATH with its standard streams on /dev/null and the caller's
// environment, except for DISPLAY. An empty display leaves that variable out altogether. Returns
// the child's pid, which the caller must reap, or -1 when the spawn failed.
pid_t spawnWithEnvironment(std::vector<std::string> args, const std::string& display, int keepFd = -1)
{
    std::vector<char*> argp = CStrings(args);
    std::vector<std::string> envStrings;
    // The inherited DISPLAY is dropped rather than overridden: with two entries of the same name,
    // the child could read the first and land on the wrong display.
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            envStrings.push_back(*e);
    }
    if (!display.empty())
        envStrings.push_back("DISPLAY=" + display);
    // Taken only after the last push_back, since a growing vector moves its strings and would
    // leave these pointers dangling.
    std::vector<char*> envp = CStrings(envStrings);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child sees the descriptor as number 3 whatever its number here, which is what
    // "-displayfd 3" in the constructor relies on.
    if (keepFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so zero is the only success.
    const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Asks with SIGTERM, polls for up to 5 s, then kills. Either way the child is reaped by waitpid,
// so no zombie remains.
void stopProcess(pid_t pid)
{
    // Covers the -1 of a child that never started. It must not reach kill(), where 0 means the own
    // process group and -1 every process that may be signalled.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 5s, 20ms);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}
} // namespace

XDisplay::XDisplay(const std::string& screenSize)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return;
    // Xvfb picks a free display and writes its number to the descriptor given. It never resets: by
    // default the server starts over whenever its last client goes (each of the harness's short
    // connections), and refuses a connection that comes meanwhile, such as the client's at its start.
    m_server = spawnWithEnvironment(
        { "Xvfb", "-displayfd", "3", "-screen", "0", screenSize + "x24", "-nolisten", "tcp", "-noreset" }, std::string(),
        pipeFds[1]);
    ::close(pipeFds[1]);
    // The parent's write end has to be closed by now: then a server that dies early ends the read
    // with end of file instead of leaving it to run to the deadline.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    char c = 0;
    while (m_server > 0 && std::chrono::steady_clock::now() < deadline) {
        // Waits in slices of 200 ms so that the deadline is looked at again even when the server
        // writes nothing.
        pollfd fd { pipeFds[0], POLLIN, 0 };
        if (::poll(&fd, 1, 200) <= 0)
            continue;
        if (::read(pipeFds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(pipeFds[0]);
    // The bytes '9', '9', newline give ":99". With no digits the name stays empty, which is how
    // callers learn that the start failed.
    if (!number.empty())
        m_name = ":" + number;
}

XDisplay::~XDisplay()
{
    // The window manager goes first, as it is a client of the server and would otherwise lose its
    // display while running.
    stopProcess(m_windowManager);
    stopProcess(m_server);
}

bool XDisplay::startWindowManager(std::chrono::milliseconds timeout)
{
    if (m_name.empty())
        return false;
    // The window manager is up once it has announced itself on the root window. One that ended
    // before it did (on a loaded machine it may give up on the display) is started again, within
    // the same deadline.
    return WaitUntil(
        [this] {
            int status = 0;
            // With WNOHANG, waitpid gives the pid only once the process has ended. That also reaps
            // it, so the pid is forgotten here and the next check starts a new one, just as on the
            // first round.
            if (m_windowManager > 0 && ::waitpid(m_windowManager, &status, WNOHANG) == m_windowManager)
                m_windowManager = -1;
            if (m_windowManager <= 0)
                m_windowManager = spawnWithEnvironment({ "openbox", "--sm-disable" }, m_name);
            return run({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }).output.find("window id") != std::string::npos;
        },
        timeout, 100ms);
}

ProgramResult XDisplay::run(std::vector<std::string> argv) const
{
    return RunProgram(argv, { { "DISPLAY", m_name } }, 20s);
}

std::vector<std::string> XDisplay::findWindows(const std::string& titleRegex, bool onlyVisible) const
{
    std::vector<std::string> args { "xdotool", "search" };
    if (onlyVisible)
        args.push_back("--onlyvisible");
    args.insert(args.end(), { "--name", titleRegex });
    std::istringstream lines(run(args).output);
    std::vector<std::string> windows;
    for (std::string line; std::getline(lines, line);) {
        // Output holds stderr as well as stdout, so only lines made wholly of digits count as
        // window ids; a tool's messages are dropped.
        if (!line.empty() && std::all_of(line.begin(), line.end(), ::isdigit))
            windows.push_back(line);
    }
    return windows;
}

std::string XDisplay::waitForWindow(const std::string& titleRegex, std::chrono::milliseconds timeout) const
{
    std::string found;
    WaitUntil(
        [&] {
            const auto windows = findWindows(titleRegex);
            if (!windows.empty())
                found = windows.front();
            return !found.empty();
        },
        timeout, 100ms);
    return found;
}

bool XDisplay::waitForNoWindow(const std::string& titleRegex, std::chrono::milliseconds timeout) const
{
    return WaitUntil([&] { return findWindows(titleRegex).empty(); }, timeout, 100ms);
}

std::string XDisplay::windowName(const std::string& window) const
{
    std::string name = run({ "xdotool", "getwindowname", window }).output;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    return name;
}

// Reads the window manager's _NET_CLIENT_LIST from the root window, then keeps the windows whose
// owner is in pids and which are viewable. Empty without a connection or without that list, so a
// window manager has to be running.
std::vector<std::string> XDisplay::windowsOfProcesses(const std::vector<pid_t>& pids) const
{
    std::vector<std::string> windows;
    XConnection connection(m_name);
    Display* display = connection.get();
    if (!display)
        return windows;
    // Returns the property's data, which the caller frees with XFree, or null with a count of 0. A
    // property that is not set still gives Success, but with format 0, so the format check catches
    // it.
    const auto property = [&](Window window, const char* name, Atom type, unsigned long& count) {
        Atom actualType = None;
        int format = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        count = 0;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actualType,
                               &format, &count, &after, &data)
                != Success
            || format != 32) {
            if (data)
                XFree(data);
            count = 0;
            return static_cast<unsigned char*>(nullptr);
        }
        return data;
    };
    unsigned long count = 0;
    unsigned char* list = property(DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW, count);
    if (!list)
        return windows;
    // Format 32 properties come as longs.
    const auto* clients = reinterpret_cast<const unsigned long*>(list);
    for (unsigned long i = 0; i < count; ++i) {
        const Window window = clients[i];
        unsigned long pidCount = 0;
        unsigned char* pid = property(window, "_NET_WM_PID", XA_CARDINAL, pidCount);
        // A window without exactly one pid value gets owner 0, which the check below rejects.
        const pid_t owner = pid && pidCount == 1 ? static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(pid)) : 0;
        if (pid)
            XFree(pid);
        XWindowAttributes attributes {};
        if (owner > 0 && std::find(pids.begin(), pids.end(), owner) != pids.end()
            && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            windows.push_back(std::to_string(window));
    }
    XFree(list);
    return windows;
}

// True means that the server took the message without an error, not that the window has closed:
// its program may ask the user first or ignore it.
bool XDisplay::requestClose(const std::string& window) const
{
    XConnection connection(m_name);
    Display* display = connection.get();
    if (!display)
        return false;
    const Window target = std::strtoul(window.c_str(), nullptr, 10);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, target, False, NoEventMask, &event);
    // XSendEvent only queues the request, so its status says nothing about a window that has gone;
    // that error shows up in the sync inside succeeded().
    return sent != 0 && connection.succeeded();
}

// Returns at once when the window has the focus already, else sets it and polls for up to 10 s.
// Ids are compared as text, so the window must be given in decimal, as xdotool prints it.
bool XDisplay::focus(const std::string& window) const
{
    // xdotool's own --sync waits for a focus change, and so forever when the window has it already.
    const auto focused = [&] {
        std::string current = run({ "xdotool", "getwindowfocus" }).output;
        while (!current.empty() && (current.back() == '\n' || current.back() == '\r'))
            current.pop_back();
        return current == window;
    };
    if (focused())
        return true;
    if (run({ "xdotool", "windowfocus", window }).exitCode != 0)
        return false;
    return WaitUntil(focused, 10s, 50ms);
}

// The key command names no window and goes to whichever has the focus, hence the focus first.
// Modifiers held at that moment are lifted for the keystroke.
bool XDisplay::key(const std::string& window, const std::string& keys) const
{
    if (!focus(window))
        return false;
    return run({ "xdotool", "key", "--clearmodifiers", keys }).exitCode == 0;
}

bool XDisplay::click(const std::string& window, int x, int y, int button) const
{
    // No --sync: xdotool waits for a pointer motion that never comes when the pointer is there already.
    return run({ "xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click",
                 std::to_string(button) })
               .exitCode
        == 0;
}

bool XDisplay::screenshot(const std::string& pngPath) const
{
    return run({ "import", "-window", "root", "-display", m_name, pngPath }).exitCode == 0;
}

bool XDisplay::windowSize(const std::string& window, int& width, int& height) const
{
    XConnection connection(m_name);
    if (!connection.get())
        return false;
    // Zeroed so that a window that cannot be asked gives a size of 0 by 0 along with false.
    // Without a connection the caller's values stay untouched.
    XWindowAttributes attributes {};
    const bool known
        = XGetWindowAttributes(connection.get(), std::strtoul(window.c_str(), nullptr, 10), &attributes) != 0
        && connection.succeeded();
    width = attributes.width;
    height = attributes.height;
    return known;
}

// On success the result holds width * height values, and the pixel at (column, row) is at index
// row * width + column. The whole rectangle must be readable: the server refuses one reaching
// outside the window or a window not viewable, which gives the empty answer.
std::vector<uint32_t> XDisplay::windowPixels(const std::string& window, int x, int y, int width, int height) const
{
    std::vector<uint32_t> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    XConnection connection(m_name);
    if (!connection.get())
        return pixels;
    // A window that went meanwhile gives the empty answer.
    XImage* image = XGetImage(connection.get(), std::strtoul(window.c_str(), nullptr, 10), x, y, width, height,
                              AllPlanes, ZPixmap);
    if (image && !connection.succeeded()) {
        XDestroyImage(image);
        image = nullptr;
    }
    if (image) {
        pixels.reserve(static_cast<size_t>(width) * height);
        for (int row = 0; row < height; ++row) {
            // The mask clears whatever lies above the 24 colour bits: 0xFF102030 becomes 0x102030.
            for (int column = 0; column < width; ++column)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
        }
        XDestroyImage(image);
    }
    return pixels;
}

bool XDisplay::acceptsConnections() const
{
    if (m_name.empty())
        return false;
    Display* display = XOpenDisplay(m_name.c_str());
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

// Each round focuses, presses and reads afresh, so a keystroke lost to a late focus is made up for
// by the next. At the timeout the result may lack the expected text, so callers should check it.
std::string XDisplay::copyBoxText(
    const std::string& box, const std::string& expected, std::chrono::milliseconds timeout) const
{
    std::string copied;
    WaitUntil(
        [&] {
            focus(box);
            key(box, "ctrl+c");
            copied = clipboardText(1s);
            return copied.find(expected) != std::string::npos;
        },
        timeout, 200ms);
    return copied;
}

// X keeps no clipboard contents itself: the owner is asked to write the text into a property of a
// window made here and never shown, and a SelectionNotify event says when it is done.
std::string XDisplay::clipboardText(std::chrono::milliseconds timeout) const
{
    Display* display = XOpenDisplay(m_name.c_str());
    if (!display)
        return std::string();
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "QUELMARSAAS_E2E_CLIPBOARD", False);
    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XFlush(display);
    std::string text;
    WaitUntil(
        [&] {
            // XPending does not block, whereas XNextEvent on an empty queue would wait past the
            // timeout.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != SelectionNotify)
                    continue;
                if (event.xselection.property == None)
                    return true; // no owner, or no text
                Atom type;
                int format = 0;
                unsigned long items = 0;
                unsigned long after = 0;
                unsigned char* data = nullptr;
                // The length counts 32-bit units, so this asks for the whole property in one read;
                // True deletes it once it is read to the end.
                if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                                       &items, &after, &data)
                        == Success
                    && data) {
                    // Items are counted in units of the format: 12 items of format 8 are 12 bytes.
                    // The explicit length keeps the copy from depending on a terminator.
                    text.assign(reinterpret_cast<const char*>(data), items * static_cast<unsigned long>(format / 8));
                    XFree(data);
                }
                // An answer ends the wait even when its property could not be read; the text is
                // then empty, as at the timeout.
                return true;
            }
            return false;
        },
        timeout, 20ms);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return text;
}

} // namespace e2e
