/*
 * Looks a key event up in kBrowserKeys, where the first matching row wins.
 */
#include "policies/browser_keys.h"

BrowserKeyCommand BrowserKeyCommandFor(const TCefKeyEvent* event)
{
    if (!event || (event->kind != KEYEVENT_RAWKEYDOWN && event->kind != KEYEVENT_KEYDOWN))
        return BrowserKeyCommand::None;
    // Other modifier bits, such as Caps Lock, are dropped so the exact comparison still matches.
    const uint32_t held = event->modifiers & (kCtrl | kShift | kAlt);
    for (const BrowserKey& key : kBrowserKeys) {
        if (key.windowsKeyCode == event->windows_key_code && key.modifiers == held)
            return key.command;
    }
    return BrowserKeyCommand::None;
}
