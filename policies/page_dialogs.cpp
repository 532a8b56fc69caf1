/*
 * Decides from one page's history whether a dialog is shown, shown with the block box or answered
 * unseen, and picks its caption. The Decide functions only read the history; an agreed leave, a
 * closed dialog or a navigation counts once its Note function has been called.
 */
#include "policies/page_dialogs.h"

PageDialogDecision DecidePageDialog(const PageDialogHistory& history, bool browserClosing, int64_t nowMs)
{
    if (browserClosing || history.blocked)
        return PageDialogDecision::AnswerAtOnce;
    // A clock that seems to go back counts as soon.
    if (history.lastClosedAtMs && nowMs - *history.lastClosedAtMs <= kPageDialogLoopMs)
        return PageDialogDecision::ShowWithBlockOption;
    // After a close at 10000, a dialog at 13000 still gets the box; one at 13001 comes here.
    return PageDialogDecision::Show;
}

PageDialogDecision DecideLeaveQuestion(const PageDialogHistory& history, bool browserClosing, int64_t nowMs)
{
    const std::optional<int64_t> agreed = history.leaveAgreedAtMs;
    // Unlike the loop test, a time before the agreement does not count here: the question is then
    // treated as an ordinary dialog.
    if (agreed && nowMs >= *agreed && nowMs - *agreed <= kLeaveAgreedMs)
        return PageDialogDecision::AnswerAtOnce;
    return DecidePageDialog(history, browserClosing, nowMs);
}

void NoteLeaveAgreed(PageDialogHistory& history, int64_t nowMs)
{
    history.leaveAgreedAtMs = nowMs;
}

void NotePageDialogClosed(PageDialogHistory& history, int64_t nowMs, bool blockTicked)
{
    history.lastClosedAtMs = nowMs;
    // A later close without the tick keeps an earlier block; a navigation clears it.
    if (blockTicked)
        history.blocked = true;
}

void NotePageNavigated(PageDialogHistory& history)
{
    const std::optional<int64_t> leaveAgreedAtMs = history.leaveAgreedAtMs;
    history = PageDialogHistory();
    history.leaveAgreedAtMs = leaveAgreedAtMs;
}

std::string PageDialogCaption(const std::string& frameHost, const std::string& topHost, bool otherHostFrames)
{
    if (!frameHost.empty())
        return frameHost;
    if (otherHostFrames)
        return kEmbeddedPageCaption;
    return topHost.empty() ? kThisPageCaption : topHost;
}
