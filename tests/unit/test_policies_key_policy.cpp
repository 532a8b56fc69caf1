/*
 * Checks three separate decisions about the F12 key: whether a window message is dropped, whether
 * a browser key event is marked as a shortcut, and whether a key event counts as handled. They
 * read different inputs: the first looks at the message alone, the second at the event alone, the
 * third at the message but only when there is an event too. Message and Key build those inputs, so
 * a case states just the fields that matter to it.
 */
#include "policies/key_policy.h"

#include <gtest/gtest.h>

namespace {

TMsg Message(uint32_t message, uintptr_t wParam, intptr_t lParam = 0)
{
    TMsg msg;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return msg;
}

// The key code is taken from the lower 16 bits of wParam: 0xABCD0000 | VK_F12 is still dropped,
// while VK_F12 << 16 leaves a lower half of zero and passes. System key messages pass too,
// although they carry the same code.
TEST(KeyPolicy, ApplicationHookDropsOnlyPlainF12KeyMessages)
{
    struct Case {
        const char* name;
        TMsg msg;
        bool dropped;
    };
    const Case cases[] = {
        {"F12 down", Message(WM_KEYDOWN, VK_F12), true},
        {"F12 up", Message(WM_KEYUP, VK_F12), true},
        {"F12 with bits above the key code", Message(WM_KEYDOWN, 0xABCD0000u | VK_F12), true},
        {"F12 with any lParam", Message(WM_KEYUP, VK_F12, -1), true},
        {"F11 down", Message(WM_KEYDOWN, VK_F11), false},
        {"F12 as system key down", Message(WM_SYSKEYDOWN, VK_F12), false},
        {"F12 as system key up", Message(WM_SYSKEYUP, VK_F12), false},
        {"F12 in a character message", Message(0x0102, VK_F12), false},
        {"code with F12 only in the upper half", Message(WM_KEYDOWN, uintptr_t{VK_F12} << 16), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationHookDrops(c.msg), c.dropped) << c.name;
}

TCefKeyEvent Key(TCefKeyEventType kind, int code, uint32_t modifiers = EVENTFLAG_NONE)
{
    TCefKeyEvent event;
    event.kind = kind;
    event.windows_key_code = code;
    event.modifiers = modifiers;
    return event;
}

// Marking depends on the key and on the event being a down or an up. The raw key down that comes
// ahead of them is left unmarked, and modifiers change nothing.
TEST(KeyPolicy, PreKeyEventMarksF12DownAndUpAsShortcut)
{
    struct Case {
        const char* name;
        TCefKeyEvent event;
        bool shortcut;
    };
    const Case cases[] = {
        {"raw key down", Key(KEYEVENT_RAWKEYDOWN, VK_F12), false},
        {"key down", Key(KEYEVENT_KEYDOWN, VK_F12), true},
        {"key up", Key(KEYEVENT_KEYUP, VK_F12), true},
        {"char", Key(KEYEVENT_CHAR, VK_F12), false},
        {"F11 down", Key(KEYEVENT_KEYDOWN, VK_F11), false},
        {"Shift+F12", Key(KEYEVENT_KEYDOWN, VK_F12, EVENTFLAG_SHIFT_DOWN), true},
        {"Ctrl+F12", Key(KEYEVENT_KEYDOWN, VK_F12, EVENTFLAG_CONTROL_DOWN), true},
        {"Alt+F12", Key(KEYEVENT_KEYUP, VK_F12, EVENTFLAG_ALT_DOWN), true},
    };
    // An F11 system key message disagrees with the F12 events on purpose: if the decision looked
    // at the message, the two runs of the inner loop would differ.
    const TMsg unrelated = Message(WM_SYSKEYDOWN, VK_F11);
    for (const Case& c : cases) {
        for (const TMsg* os : {static_cast<const TMsg*>(nullptr), &unrelated}) {
            const PreKeyDecision d = DecidePreKeyEvent(&c.event, os);
            EXPECT_EQ(d.isKeyboardShortcut, c.shortcut) << c.name << (os ? " with message" : " without message");
            EXPECT_FALSE(d.result) << c.name;
        }
    }
    // Without an event there is nothing to judge, so both answers must come back false instead of
    // a null pointer being read.
    const PreKeyDecision none = DecidePreKeyEvent(nullptr, nullptr);
    EXPECT_FALSE(none.isKeyboardShortcut);
    EXPECT_FALSE(none.result);
}

TEST(KeyPolicy, KeyEventHandledFollowsTheWindowMessage)
{
    const TCefKeyEvent f12 = Key(KEYEVENT_KEYDOWN, VK_F12);
    const TCefKeyEvent other = Key(KEYEVENT_CHAR, 'a');
    const TMsg down = Message(WM_KEYDOWN, VK_F12);
    // The upper half is filled here as well, since this decision must mask wParam in the same way
    // as the message hook.
    const TMsg up = Message(WM_KEYUP, 0x00FF0000u | VK_F12);
    const TMsg sysDown = Message(WM_SYSKEYDOWN, VK_F12);
    const TMsg f11 = Message(WM_KEYDOWN, VK_F11);

    EXPECT_TRUE(DecideKeyEventHandled(&f12, &down));
    EXPECT_TRUE(DecideKeyEventHandled(&f12, &up));
    // A character event for 'a' is handled because the message says F12.
    EXPECT_TRUE(DecideKeyEventHandled(&other, &down)) << "event fields are not looked at";
    EXPECT_FALSE(DecideKeyEventHandled(&f12, &sysDown));
    EXPECT_FALSE(DecideKeyEventHandled(&f12, &f11));
    EXPECT_FALSE(DecideKeyEventHandled(&f12, nullptr));
    // The event's fields do not count but its presence does: a matching message without an event
    // is not handled.
    EXPECT_FALSE(DecideKeyEventHandled(nullptr, &down));
}

} // namespace
