/*
 * Translates Qt key input into the Windows-style messages and engine flags the rest of the engine
 * layer works with. A key press or release goes through KeyMessageFor, which first gets the
 * virtual-key code from WindowsKeyCode and then picks the message from that code and the
 * modifiers. EventFlagsFor works on its own and maps the modifiers alone. No state is kept, so
 * calls may come in any order.
 */
#include "engine/key_codes.h"

namespace {
struct KeyRow {
    int qtKey;
    int vk;
};
// Keys whose virtual-key code is not a plain offset of a Qt range.
constexpr KeyRow kKeyRows[] = {
    { Qt::Key_Backspace, 0x08 }, { Qt::Key_Tab, 0x09 }, { Qt::Key_Backtab, 0x09 },
    { Qt::Key_Return, 0x0D }, { Qt::Key_Enter, 0x0D }, // both Enter keys
    { Qt::Key_Shift, 0x10 }, { Qt::Key_Control, 0x11 }, { Qt::Key_Alt, 0x12 }, // modifiers
    { Qt::Key_Pause, 0x13 }, { Qt::Key_CapsLock, 0x14 }, { Qt::Key_Escape, 0x1B },
    { Qt::Key_Space, 0x20 }, { Qt::Key_PageUp, 0x21 }, { Qt::Key_PageDown, 0x22 },
    { Qt::Key_End, 0x23 }, { Qt::Key_Home, 0x24 }, // navigation
    { Qt::Key_Left, 0x25 }, { Qt::Key_Up, 0x26 }, { Qt::Key_Right, 0x27 }, { Qt::Key_Down, 0x28 }, // arrows
    { Qt::Key_Print, 0x2C }, { Qt::Key_Insert, 0x2D }, { Qt::Key_Delete, 0x2E },
    { Qt::Key_Meta, 0x5B }, { Qt::Key_Menu, 0x5D }, // Windows and menu keys
    { Qt::Key_NumLock, 0x90 }, { Qt::Key_ScrollLock, 0x91 },
    { Qt::Key_Semicolon, 0xBA }, { Qt::Key_Equal, 0xBB }, { Qt::Key_Comma, 0xBC }, // OEM keys
    { Qt::Key_Minus, 0xBD }, { Qt::Key_Period, 0xBE }, { Qt::Key_Slash, 0xBF },
    { Qt::Key_Plus, 0xBB }, { Qt::Key_Underscore, 0xBD }, // the shifted '=' and '-' keys
    { Qt::Key_QuoteLeft, 0xC0 }, { Qt::Key_BracketLeft, 0xDB }, { Qt::Key_Backslash, 0xDC },
    { Qt::Key_BracketRight, 0xDD }, { Qt::Key_Apostrophe, 0xDE },
};
constexpr int VK_F10 = 121;
} // namespace

int WindowsKeyCode(int qtKey)
{
    // The F keys are consecutive in both numberings, so the offset carries over: F5 is 0x70 + 4 =
    // 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1); // F1 is 112, F12 is 123
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return qtKey; // same as ASCII
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey; // same as upper-case ASCII
    // Each Qt key has one row, so row order does not matter. Codes do repeat (Return and Enter
    // share 0x0D), so the table cannot be read backwards.
    for (const KeyRow& row : kKeyRows) {
        if (row.qtKey == qtKey)
            return row.vk;
    }
    return 0;
}

TMsg KeyMessageFor(const QKeyEvent& event, bool pressed, uintptr_t window)
{
    const int vk = WindowsKeyCode(event.key());
    // F10 counts as a system key even without Alt, which is why the code is worked out first.
    const bool system = event.modifiers().testFlag(Qt::AltModifier) || vk == VK_F10;
    TMsg msg;
    msg.hwnd = window;
    if (pressed)
        msg.message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
    else
        msg.message = system ? WM_SYSKEYUP : WM_KEYUP;
    msg.wParam = static_cast<uintptr_t>(vk);
    // An auto-repeat adds bit 30, the mark that the key was already down, to the repeat count of
    // 1, giving 0x40000001.
    msg.lParam = event.isAutoRepeat() ? (1 | (1 << 30)) : 1;
    return msg;
}

// Modifiers other than these three are dropped; Shift with Control gives 2 | 4 = 6.
uint32_t EventFlagsFor(Qt::KeyboardModifiers modifiers)
{
    uint32_t flags = EVENTFLAG_NONE;
    if (modifiers.testFlag(Qt::ShiftModifier))
        flags |= EVENTFLAG_SHIFT_DOWN;
    if (modifiers.testFlag(Qt::ControlModifier))
        flags |= EVENTFLAG_CONTROL_DOWN;
    if (modifiers.testFlag(Qt::AltModifier))
        flags |= EVENTFLAG_ALT_DOWN;
    return flags;
}
