// What of the command line and the environment reaches the engine and Qt: only the engine
// switches a user or an administrator needs (proxy, language, scale and display, GPU and logging
// turned off, the client's own), Qt's window-system options with the platform limited to X11 and
// Wayland, and nothing else. Everything else is dropped wherever it comes from (the command line,
// the engine's flags variable, the environment) and named once on stderr: a debugging port or a
// VNC server another user could reach, TLS secrets or cookies written to disk, certificate errors
// waved through, the profile moved, the page sandbox turned off where the machine can give it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One engine switch the client passes on, by its name without dashes or value. Chromium takes
// "--name", "--name=value" and "-name" alike; names are compared without regard to case.
struct AllowedSwitch {
    std::string_view name;
    bool onlyWithoutSandbox = false; // passed on only where the page sandbox cannot run anyway
};

inline constexpr AllowedSwitch kAllowedSwitches[] = {
    { "proxy-server" }, // a proxy the user names (the system's are not used)
    { "proxy-bypass-list" }, // hosts that go around it
    { "proxy-pac-url" }, // or a proxy script
    { "no-proxy-server" }, // always direct
    { "proxy-auto-detect" }, // the network's own proxy script
    { "lang" }, // the engine's language (the client sets zh-CN itself)
    { "force-device-scale-factor" }, // scale on a screen that reports it wrongly
    { "force-color-profile" }, // colours of the screen
    { "force-dark-mode" }, // dark page furniture
    { "disable-gpu" }, // GPU off (the client's own too)
    { "disable-gpu-compositing" }, // the client's own
    { "disable-gpu-rasterization" }, // GPU off
    { "disable-accelerated-2d-canvas" }, // GPU off
    { "disable-accelerated-video-decode" }, // GPU off
    { "disable-webgl" }, // GPU off
    { "disable-logging" }, // logging off (the client's own)
    { "enable-accelerated-plugins" }, // the client's own
    { "enable-system-flash" }, // the client's own
    { "enable-media-stream" }, // the client's own
    { "enable-speech-input" }, // the client's own
    { "user-agent" }, // for a service that tells clients apart by it
    { "kiosk-printing" }, // the client's own: a page's print goes straight to the default printer
    { "host-resolver-rules" }, // names mapped to addresses: test and staging set-ups
    { "use-fake-device-for-media-stream" }, // a made-up camera, for tests
    { "no-sandbox", true }, // where the sandbox cannot run the client turns it off itself
};

// What Qt's window system reads of the command line: "-name value" or "--name value" (some also
// "-name=value"). These never reach the engine.
enum class QtOptionUse {
    Kept, // passed on to Qt
    PlatformLimited, // only the platforms of kAllowedPlatforms
    Dropped, // loads code or opens a port: never passed on
};

struct QtOption {
    std::string_view name;
    bool takesValue;
    QtOptionUse use;
};

inline constexpr QtOption kQtOptions[] = {
    { "platform", true, QtOptionUse::PlatformLimited }, // "vnc" would serve the session to the network
    { "platformtheme", true, QtOptionUse::Kept }, // the desktop's look
    { "display", true, QtOptionUse::Kept }, // the X display
    { "geometry", true, QtOptionUse::Kept }, // the first window's place
    { "qwindowgeometry", true, QtOptionUse::Kept },
    { "name", true, QtOptionUse::Kept }, // the window class
    { "title", true, QtOptionUse::Kept },
    { "qwindowtitle", true, QtOptionUse::Kept },
    { "qwindowicon", true, QtOptionUse::Kept },
    { "style", true, QtOptionUse::Kept }, // the widget style
    { "stylesheet", true, QtOptionUse::Kept },
    { "reverse", false, QtOptionUse::Kept }, // right-to-left layout
    { "session", true, QtOptionUse::Kept }, // the session manager's restart
    { "plugin", true, QtOptionUse::Dropped }, // input plug-ins, one of which listens on the network
    { "platformpluginpath", true, QtOptionUse::Dropped }, // platform code from any folder
};

// The window systems the client runs on: X11, Wayland, and none at all (offscreen draws nowhere
// and serves nothing; the shell's own tests run on it). Not vnc (an unauthenticated server for
// anyone on the network), nor linuxfb or eglfs (the console taken over).
inline constexpr std::string_view kAllowedPlatforms[] = { "xcb", "wayland", "offscreen" };

// One environment variable that Qt, Qt WebEngine or the engine reads when it starts.
enum class VariableUse {
    Dropped, // always unset
    DroppedWhereSandboxed, // unset where the page sandbox can run
    PlatformLimited, // unset unless it names only platforms of kAllowedPlatforms
};

struct VariableRule {
    std::string_view name;
    VariableUse use;
};

inline constexpr VariableRule kVariableRules[] = {
    { "QTWEBENGINE_REMOTE_DEBUGGING", VariableUse::Dropped }, // Qt's DevTools port
    { "QTWEBENGINE_DISABLE_SANDBOX", VariableUse::DroppedWhereSandboxed }, // Qt's switch for the page sandbox
    { "SSLKEYLOGFILE", VariableUse::Dropped }, // the engine would write every TLS secret there
    { "QT_QPA_PLATFORM", VariableUse::PlatformLimited }, // as -platform
};

// The switch's name as Chromium reads it from an argument ("--Remote-Debugging-Port=1" gives
// "remote-debugging-port"); empty for an argument that is no switch.
std::string SwitchName(std::string_view argument);

// The switch that sends a page's print() and the print key straight to the default printer, with
// no dialog (an administrator's choice for receipt printers).
inline constexpr std::string_view kKioskPrintingSwitch = "kiosk-printing";

// True when one of the arguments is the switch, in any of its forms.
bool HasSwitch(const std::vector<std::string>& arguments, std::string_view name);

// True when the argument is an engine switch the client passes on.
bool IsAllowedSwitch(std::string_view argument, bool sandboxPossible);

// True for a platform, or a Qt list of them ("wayland;xcb"), each with its options after ':',
// that names only the window systems the client runs on.
bool IsAllowedPlatform(std::string_view value);

// True when the environment variable, set to this value, is one the client unsets.
bool IsDroppedVariable(std::string_view name, std::string_view value, bool sandboxPossible);

struct FilteredArguments {
    std::vector<std::string> kept; // in their order; Qt's options in their one-dash form
    std::vector<std::string> dropped; // in their order, a value given as the next word with it
};

// The arguments after the program's name as the client goes on with them. An engine switch not
// on the list goes, with the word after it when it takes its value that way; a Qt option keeps
// or loses its value word with it; "--webEngineArgs" goes without a word, as the client places
// its own; plain words stay.
FilteredArguments FilterEngineArguments(const std::vector<std::string>& arguments, bool sandboxPossible);

// The line for the user naming what was dropped (switches, then variables by name); empty when
// nothing was.
std::string DroppedSwitchesMessage(const std::vector<std::string>& switches, const std::vector<std::string>& variables);
