// Plain types of the engine contract: close actions, resource answers, key events and the
// window messages that carry them. No Qt here, so pure logic can use them.
#pragma once

#include <cstdint>

// What the shell answers to OnClose.
enum TCefCloseBrowserAction : int {
    cbaCancel = 0, // nothing closes
    cbaDelay = 1, // the application destroys the host control itself
    cbaClose = 2, // the top-level window gets the system's close
};

// How a renderer process ended. The engine reports only abnormal ends; a renderer that ends because
// its browser closed is not reported.
enum TCefTerminationStatus : int {
    TS_ABNORMAL_TERMINATION = 0, // a non-zero exit status
    TS_PROCESS_WAS_KILLED = 1, // killed from outside (SIGKILL, SIGTERM)
    TS_PROCESS_CRASHED = 2, // a fault in the renderer
    TS_PROCESS_OOM = 3, // out of memory
};

// What a browser is asked to do by the user's keys.
enum TCefBrowserCommand : int {
    bcGoBack = 0,
    bcGoForward = 1,
    bcReload = 2,
    bcReloadIgnoreCache = 3, // every resource fetched anew, none from the cache
};

// Where a browser's window holds a bar of the application's: along the top of the page, which
// shrinks for it, or over the page's top right corner.
enum TCefBarPlace : int {
    bpAbovePage = 0,
    bpOverPageTopRight = 1,
};

// The engine's network error for a load that waited too long for its answer.
inline constexpr int ERR_TIMED_OUT = -7;

// The answer to a resource request.
enum TCefReturnValue : int {
    RV_CANCEL = 0,
    RV_CONTINUE = 1,
    RV_CONTINUE_ASYNC = 2,
};

// Kinds of engine key events.
enum TCefKeyEventType : int {
    KEYEVENT_RAWKEYDOWN = 0,
    KEYEVENT_KEYDOWN = 1,
    KEYEVENT_KEYUP = 2,
    KEYEVENT_CHAR = 3,
};

// Modifier flags of a key event.
enum TCefEventFlags : uint32_t {
    EVENTFLAG_NONE = 0,
    EVENTFLAG_SHIFT_DOWN = 1 << 1,
    EVENTFLAG_CONTROL_DOWN = 1 << 2,
    EVENTFLAG_ALT_DOWN = 1 << 3,
};

// The engine's key event, in its field order: kind, modifiers, Windows key code, ...
struct TCefKeyEvent {
    TCefKeyEventType kind = KEYEVENT_RAWKEYDOWN;
    uint32_t modifiers = EVENTFLAG_NONE;
    int windows_key_code = 0;
    int native_key_code = 0;
    bool is_system_key = false;
    char16_t character = 0;
    char16_t unmodified_character = 0;
};

// Window message numbers that reach the key policies.
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;

// Windows virtual-key codes used by the policies.
inline constexpr int VK_F11 = 122;
inline constexpr int VK_F12 = 123;

// A queued window message: the message behind a key event, or one the application hook sees.
struct TMsg {
    uintptr_t hwnd = 0;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// Opaque handle of a browser's own window (the pop-up window, or the main browser's view).
using TCefWindowHandle = uintptr_t;

// Page settings of a PDF print; zero size and margin type 0 leave paper and margins to the engine.
struct TCefPdfPrintSettings {
    int page_width = 0;
    int page_height = 0;
    int margin_top = 0;
    int margin_right = 0;
    int margin_bottom = 0;
    int margin_left = 0;
    int margin_type = 0;
    bool header_footer_enabled = false;
    bool selection_only = false;
    bool landscape = false;
    bool backgrounds_enabled = false;
};
