// Qt keys as the Windows virtual-key codes and key messages the key policies speak.
#pragma once

#include "engine/cef_types.h"

#include <QKeyEvent>

// The virtual-key code of a Qt key; 0 for keys without one.
int WindowsKeyCode(int qtKey);
// The window message behind a key press or release: WM_SYSKEY* while Alt is held (or for F10),
// WM_KEY* otherwise. wParam carries the virtual-key code, lParam the repeat count.
TMsg KeyMessageFor(const QKeyEvent& event, bool pressed, uintptr_t window = 0);
// Engine event flags for Qt's modifiers.
uint32_t EventFlagsFor(Qt::KeyboardModifiers modifiers);
