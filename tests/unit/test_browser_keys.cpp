/*
 * Runs two lookups through tables of cases: a key event to the browser command it stands for, and
 * a zoom index plus a move to the next index. The key tables pair each accepted chord with near
 * misses, so a match that is too loose fails as surely as one that is missing. The zoom test first
 * checks single moves, then feeds each result back in as the next index to walk the percentage
 * table from bottom to top.
 */
#include "engine/zoom_steps.h"
#include "policies/browser_keys.h"

#include <gtest/gtest.h>

namespace {

// The default kind is a plain key-down, so a row names a kind just where it matters.
TCefKeyEvent Key(int code, uint32_t modifiers, TCefKeyEventType kind = KEYEVENT_KEYDOWN)
{
    TCefKeyEvent event;
    event.kind = kind;
    event.windows_key_code = code;
    event.modifiers = modifiers;
    return event;
}

TEST(BrowserKeys, KeysThePageLeftActAsInABrowser)
{
    using C = BrowserKeyCommand;
    struct Case {
        const char* name;
        TCefKeyEvent event;
        BrowserKeyCommand command;
    };
    // Modifiers must match as a set: Ctrl+R reloads, but Ctrl+Alt+R gives None. Shift is part of
    // the match for R and F5, where it changes the command, and is accepted beside Ctrl for the
    // plus key, since typing + needs it on many layouts.
    const Case cases[] = {
        { "F5", Key(VK_F5, 0), C::Reload },
        { "F5 as raw key-down", Key(VK_F5, 0, KEYEVENT_RAWKEYDOWN), C::Reload },
        { "Ctrl+R", Key('R', kCtrl), C::Reload },
        { "Ctrl+Shift+R", Key('R', kCtrl | kShift), C::ReloadIgnoreCache },
        { "Ctrl+F5", Key(VK_F5, kCtrl), C::ReloadIgnoreCache },
        { "Shift+F5", Key(VK_F5, kShift), C::ReloadIgnoreCache },
        { "Alt+Left", Key(VK_LEFT, kAlt), C::GoBack },
        { "Alt+Right", Key(VK_RIGHT, kAlt), C::GoForward },
        { "Ctrl+=", Key(VK_OEM_PLUS, kCtrl), C::ZoomIn },
        { "Ctrl++ (Shift+=)", Key(VK_OEM_PLUS, kCtrl | kShift), C::ZoomIn },
        { "Ctrl+keypad +", Key(VK_ADD, kCtrl), C::ZoomIn },
        { "Ctrl+-", Key(VK_OEM_MINUS, kCtrl), C::ZoomOut },
        { "Ctrl+keypad -", Key(VK_SUBTRACT, kCtrl), C::ZoomOut },
        { "Ctrl+0", Key('0', kCtrl), C::ZoomReset },
        { "Ctrl+F", Key('F', kCtrl), C::Find },
        { "Ctrl+P", Key('P', kCtrl), C::Print },
        // Other modifiers, other kinds, other keys: nothing.
        { "F5 released", Key(VK_F5, 0, KEYEVENT_KEYUP), C::None },
        { "F5 as character", Key(VK_F5, 0, KEYEVENT_CHAR), C::None },
        { "Alt+F5", Key(VK_F5, kAlt), C::None },
        { "R alone", Key('R', 0), C::None },
        { "Ctrl+Alt+R", Key('R', kCtrl | kAlt), C::None },
        { "Left alone", Key(VK_LEFT, 0), C::None },
        { "Ctrl+Left", Key(VK_LEFT, kCtrl), C::None },
        { "Alt+Shift+Left", Key(VK_LEFT, kAlt | kShift), C::None },
        { "= alone", Key(VK_OEM_PLUS, 0), C::None },
        { "Ctrl+Shift+P", Key('P', kCtrl | kShift), C::None },
        { "Ctrl+Shift+F", Key('F', kCtrl | kShift), C::None },
        { "F12", Key(VK_F12, 0), C::None },
        { "Ctrl+F12", Key(VK_F12, kCtrl), C::None },
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserKeyCommandFor(&c.event), c.command) << c.name;
    // A null event is a valid argument and gives None.
    EXPECT_EQ(BrowserKeyCommandFor(nullptr), C::None);
}

TEST(BrowserKeys, ModifierBitsOutsideShiftCtrlAltDoNotCount)
{
    // An extra bit is set beside kCtrl. Comparing the whole modifier word with kCtrl would give
    // None here, so the lookup has to mask first.
    const TCefKeyEvent event = Key('R', kCtrl | (1u << 8));
    EXPECT_EQ(BrowserKeyCommandFor(&event), BrowserKeyCommand::Reload);
}

TEST(ZoomSteps, MovesWalkTheSixteenStepsAndHoldAtTheEnds)
{
    struct Case {
        int from;
        ZoomMove move;
        int to;
    };
    // Index 6 is the reset target from both ends and from itself. At 15 a step in and at 0 a step
    // out return the same index.
    const Case cases[] = {
        { 6, ZoomMove::In, 7 }, { 6, ZoomMove::Out, 5 }, { 14, ZoomMove::In, 15 }, { 15, ZoomMove::In, 15 },
        { 1, ZoomMove::Out, 0 }, { 0, ZoomMove::Out, 0 }, { 15, ZoomMove::Reset, 6 }, { 0, ZoomMove::Reset, 6 },
        { 6, ZoomMove::Reset, 6 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoomIndexAfter(c.from, c.move), c.to) << c.from << " " << static_cast<int>(c.move);

    // From the bottom, each step in meets every percentage once, in order.
    int index = 0;
    // The comparison is strict, so a step that held too early, leaving next equal to index, fails.
    // Reaching 500 at the end shows the walk stopped on the last entry.
    for (int step = 1; step <= kMaxZoomIndex; ++step) {
        const int next = ZoomIndexAfter(index, ZoomMove::In);
        EXPECT_GT(kZoomPercents[next], kZoomPercents[index]);
        index = next;
    }
    EXPECT_EQ(kZoomPercents[index], 500);
}

} // namespace
