// How often a page's own script may open the print dialog. A page that keeps asking would hold its
// window in dialogs: after each dialog it must leave printing alone for a while before it gets the
// next, a while that doubles with each dialog in a row (2 s, 4 s, ... 32 s), and a request within
// it is ignored (its call returns at once) and starts the wait again. A request the user made (a
// click or key in the page just before) is always served, as is the first after a long pause.
#pragma once

#include <cstdint>

// The wait after the first dialog, and the longest wait.
inline constexpr int64_t kFirstPrintBackOffMs = 2000;
inline constexpr int64_t kLongestPrintBackOffMs = 32000;
// A page quiet for this long starts afresh.
inline constexpr int64_t kPrintRowEndsAfterMs = 2 * kLongestPrintBackOffMs;

// One page's requests. Main thread.
struct ScriptedPrintHistory {
    int inARow = 0; // dialogs given since the page last paused
    int64_t lastMs = -1; // the last request, or the end of the last dialog, whichever came later
};

// The quiet time the page must have kept before its next dialog, after this many in a row.
int64_t PrintBackOffMs(int dialogsInARow);
// Whether the page's request at nowMs opens the print flow; counts it.
bool AllowScriptedPrint(ScriptedPrintHistory& history, int64_t nowMs, bool userGesture);
// The request's flow has ended (its dialog closed, or it was ignored) at nowMs.
void ScriptedPrintEnded(ScriptedPrintHistory& history, int64_t nowMs);
