/*
 * Grants or refuses a page's print request by comparing the time since lastMs with a wait that
 * grows with inARow. AllowScriptedPrint moves lastMs for refused requests too; ScriptedPrintEnded
 * has to follow a dialog, or the time it stood open would count as quiet.
 */
#include "policies/print_throttle.h"

#include <algorithm>

int64_t PrintBackOffMs(int dialogsInARow)
{
    if (dialogsInARow <= 0)
        return 0;
    int64_t wait = kFirstPrintBackOffMs;
    // Doubling stops at the longest wait, so a large count can't overflow: 1 gives 2000, 3 gives
    // 8000, 5 and above 32000.
    for (int i = 1; i < dialogsInARow && wait < kLongestPrintBackOffMs; ++i)
        wait *= 2;
    return std::min(wait, kLongestPrintBackOffMs);
}

bool AllowScriptedPrint(ScriptedPrintHistory& history, int64_t nowMs, bool userGesture)
{
    const bool paused = history.lastMs < 0 || nowMs - history.lastMs >= kPrintRowEndsAfterMs;
    // A row of 0 asks for no wait, which is how a user's request gets through; once allowed, it
    // counts as the first of a new row.
    if (paused || userGesture)
        history.inARow = 0;
    const bool allowed = history.lastMs < 0 || nowMs - history.lastMs >= PrintBackOffMs(history.inARow);
    history.lastMs = std::max(history.lastMs, nowMs);
    if (allowed)
        history.inARow = std::min(history.inARow + 1, 64);
    return allowed;
}

void ScriptedPrintEnded(ScriptedPrintHistory& history, int64_t nowMs)
{
    history.lastMs = std::max(history.lastMs, nowMs);
}
