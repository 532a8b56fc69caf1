// A page's JavaScript dialogs (alert, confirm, prompt): shown one at a time in a dialog that never
// holds the window; a page that opens them one after another is offered a way to stop them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A dialog that comes this soon after the page's previous one closed counts as a loop.
inline constexpr int64_t kPageDialogLoopMs = 3000;

// How long the user's "leave" answers the page's further questions before leaving: the way out
// asks once (a page that closes itself while its reload leaves it is not asked about again).
inline constexpr int64_t kLeaveAgreedMs = 5000;

// One page's dialogs so far; reset when the page navigates. Main thread.
struct PageDialogHistory {
    bool blocked = false; // the user ticked the box: further dialogs are answered at once
    std::optional<int64_t> lastClosedAtMs; // when the previous dialog closed, on a steady clock
    std::optional<int64_t> leaveAgreedAtMs; // when the user last agreed to leave the page
};

enum class PageDialogDecision {
    Show,
    ShowWithBlockOption, // with the check box that stops the page's further dialogs
    AnswerAtOnce, // as if dismissed: alert nothing, confirm false, prompt null
};

// A new dialog of the page at nowMs; a browser that is closing gets no dialog.
PageDialogDecision DecidePageDialog(const PageDialogHistory& history, bool browserClosing, int64_t nowMs);

// The question before the page is left, asked at nowMs: answered "leave" at once for a while after
// the user agreed to leave, else as any other dialog of the page.
PageDialogDecision DecideLeaveQuestion(const PageDialogHistory& history, bool browserClosing, int64_t nowMs);
// The user agreed to leave the page at nowMs.
void NoteLeaveAgreed(PageDialogHistory& history, int64_t nowMs);

// The dialog closed at nowMs, with the check box ticked or not.
void NotePageDialogClosed(PageDialogHistory& history, int64_t nowMs, bool blockTicked);

// A new document in the page: its dialogs start afresh (the user's "leave" belongs to the way out
// and is kept).
void NotePageNavigated(PageDialogHistory& history);

// The caption of a dialog whose frame has no host of its own to name (a sandboxed frame, a data:
// or srcdoc frame: an opaque origin) when frames of other hosts are in the page, so the page's own
// host could be another's words; and when the page has no host either.
inline constexpr const char* kEmbeddedPageCaption = "此网页中嵌入的网页";
inline constexpr const char* kThisPageCaption = "此网页";

// The caption of a page's dialog: the host of the frame that asks; for a frame without one, the
// host of the page on top. Never the client's own name: the words are the page's.
std::string PageDialogCaption(const std::string& frameHost, const std::string& topHost, bool otherHostFrames);
