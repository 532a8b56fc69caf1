// F12 is the engine's developer-tools key; the client swallows it everywhere.
#pragma once

#include "engine/cef_types.h"

// F12 by the virtual-key code in the low 16 bits of wParam; modifiers and lParam do not count.
bool IsF12Message(const TMsg& msg);

// The application-wide message hook drops F12 key-down and key-up (not the system-key ones).
bool ApplicationHookDrops(const TMsg& msg);

struct PreKeyDecision {
    bool isKeyboardShortcut;
    bool result;
};

// Before the page sees a key: F12 key-down/key-up is marked a shortcut; the answer stays false.
PreKeyDecision DecidePreKeyEvent(const TCefKeyEvent* event, const TMsg* osEvent);

// After the page: an F12 key-down/key-up window message is reported handled.
bool DecideKeyEventHandled(const TCefKeyEvent* event, const TMsg* osEvent);
