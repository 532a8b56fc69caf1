/*
 * Recognises F12 in window messages and engine key events; the application hook and the after-page
 * answer share ApplicationHookDrops, so they agree on which messages count.
 */
#include "policies/key_policy.h"

bool IsF12Message(const TMsg& msg)
{
    return static_cast<int>(msg.wParam & 0xFFFFu) == VK_F12;
}

namespace {

bool IsPlainKeyMessage(const TMsg& msg)
{
    // Needed beside IsF12Message, which reads wParam alone: other messages use that field
    // differently.
    return msg.message == WM_KEYDOWN || msg.message == WM_KEYUP;
}

} // namespace

bool ApplicationHookDrops(const TMsg& msg)
{
    return IsPlainKeyMessage(msg) && IsF12Message(msg);
}

PreKeyDecision DecidePreKeyEvent(const TCefKeyEvent* event, const TMsg* /*osEvent*/)
{
    const bool f12 = event != nullptr && (event->kind == KEYEVENT_KEYDOWN || event->kind == KEYEVENT_KEYUP) &&
                     event->windows_key_code == VK_F12;
    return PreKeyDecision{f12, false};
}

bool DecideKeyEventHandled(const TCefKeyEvent* event, const TMsg* osEvent)
{
    return event != nullptr && osEvent != nullptr && ApplicationHookDrops(*osEvent);
}
