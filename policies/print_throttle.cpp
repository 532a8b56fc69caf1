#include "policies/print_throttle.h"

bool AllowScriptedPrint(ScriptedPrintHistory& history, int64_t nowMs)
{
    const bool quick = history.lastEndMs >= 0 && nowMs - history.lastEndMs < kPrintRequestsApartMs;
    if (!quick) {
        history.inARow = 1;
        return true;
    }
    if (history.inARow >= kPrintDialogsInARow)
        return false;
    ++history.inARow;
    return true;
}

void ScriptedPrintEnded(ScriptedPrintHistory& history, int64_t nowMs)
{
    history.lastEndMs = nowMs;
}
