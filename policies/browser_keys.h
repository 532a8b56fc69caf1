// The browser's keys: what a key the page did not take does, as it does in a web browser. The page
// always has the key first; only a key it leaves comes here.
#pragma once

#include "engine/cef_types.h"

enum class BrowserKeyCommand {
    None,
    Reload,
    ReloadIgnoreCache,
    GoBack,
    GoForward,
    ZoomIn, // the settings menu's "Inc zoom"
    ZoomOut, // "Dec zoom"
    ZoomReset, // "Reset zoom"
    Find, // opens the find bar
    Print, // the settings menu's "Print"
};

inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_F5 = 116;
inline constexpr int VK_OEM_PLUS = 0xBB; // the "=+" key
inline constexpr int VK_OEM_MINUS = 0xBD; // the "-_" key
inline constexpr int VK_ADD = 0x6B; // keypad "+"
inline constexpr int VK_SUBTRACT = 0x6D; // keypad "-"

struct BrowserKey {
    int windowsKeyCode;
    uint32_t modifiers; // exactly these of Shift, Ctrl and Alt are held
    BrowserKeyCommand command;
};

inline constexpr uint32_t kCtrl = EVENTFLAG_CONTROL_DOWN;
inline constexpr uint32_t kShift = EVENTFLAG_SHIFT_DOWN;
inline constexpr uint32_t kAlt = EVENTFLAG_ALT_DOWN;

inline constexpr BrowserKey kBrowserKeys[] = {
    { VK_F5, 0, BrowserKeyCommand::Reload },
    { 'R', kCtrl, BrowserKeyCommand::Reload },
    { 'R', kCtrl | kShift, BrowserKeyCommand::ReloadIgnoreCache },
    { VK_F5, kCtrl, BrowserKeyCommand::ReloadIgnoreCache },
    { VK_F5, kShift, BrowserKeyCommand::ReloadIgnoreCache },
    { VK_LEFT, kAlt, BrowserKeyCommand::GoBack },
    { VK_RIGHT, kAlt, BrowserKeyCommand::GoForward },
    { VK_OEM_PLUS, kCtrl, BrowserKeyCommand::ZoomIn }, // Ctrl+=
    { VK_OEM_PLUS, kCtrl | kShift, BrowserKeyCommand::ZoomIn }, // Ctrl++ where "+" is Shift+=
    { VK_ADD, kCtrl, BrowserKeyCommand::ZoomIn }, // keypad
    { VK_OEM_MINUS, kCtrl, BrowserKeyCommand::ZoomOut },
    { VK_OEM_MINUS, kCtrl | kShift, BrowserKeyCommand::ZoomOut }, // Ctrl+_
    { VK_SUBTRACT, kCtrl, BrowserKeyCommand::ZoomOut }, // keypad
    { '0', kCtrl, BrowserKeyCommand::ZoomReset },
    { 'F', kCtrl, BrowserKeyCommand::Find },
    { 'P', kCtrl, BrowserKeyCommand::Print },
};

// What a key the page left does: a key-down (raw or not) of a row in the table; key-ups,
// characters and every other key do nothing. An absent event does nothing.
BrowserKeyCommand BrowserKeyCommandFor(const TCefKeyEvent* event);
