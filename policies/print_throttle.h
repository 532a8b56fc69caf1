// How often a page's own script may open the print dialog. A page that asks again each time the
// dialog closes would hold the window in dialogs: after a few requests in quick succession its
// requests are ignored (its call returns at once) until it has left printing alone for a while.
#pragma once

#include <cstdint>

// Requests closer than this to the end of the previous one count as in a row.
inline constexpr int64_t kPrintRequestsApartMs = 2000;
// Dialogs a page may open in a row; the ones after are ignored.
inline constexpr int kPrintDialogsInARow = 3;

// One page's requests. Main thread.
struct ScriptedPrintHistory {
    int inARow = 0;
    int64_t lastEndMs = -1; // when the last request ended (its dialog closed, or it was ignored)
};

// Whether the page's request at nowMs opens the print flow; counts it.
bool AllowScriptedPrint(ScriptedPrintHistory& history, int64_t nowMs);
// The request has ended (its dialog closed, or it was ignored) at nowMs.
void ScriptedPrintEnded(ScriptedPrintHistory& history, int64_t nowMs);
