/*
 * Tests the rules that decide whether a page's dialog is shown, shown with an option to block
 * more, or answered without asking, and which caption it carries. A PageDialogHistory carries the
 * state: closing a dialog, agreeing to leave and navigating each write to it, and the two decision
 * functions read it together with the current time. Time is passed in as a number, so the tests
 * can stand on either side of a limit without waiting.
 */
#include "policies/page_dialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(PageDialogs, DecisionByHistoryClosingAndTime)
{
    using D = PageDialogDecision;
    struct Case {
        const char* name;
        PageDialogHistory history;
        bool closing;
        int64_t now;
        PageDialogDecision decision;
    };
    // The history holds the blocked flag, then the time the last dialog closed. The loop window
    // includes its last millisecond: 10000 + kPageDialogLoopMs still offers the block, one more
    // does not. A time before the last close counts as inside the window. Blocking has no time
    // limit, and a closing browser overrides the rest.
    const Case cases[] = {
        { "first dialog", {}, false, 50000, D::Show },
        { "right after the previous one", { false, 10000 }, false, 10001, D::ShowWithBlockOption },
        { "at the end of the loop window", { false, 10000 }, false, 10000 + kPageDialogLoopMs, D::ShowWithBlockOption },
        { "after the loop window", { false, 10000 }, false, 10001 + kPageDialogLoopMs, D::Show },
        { "clock went back", { false, 10000 }, false, 9000, D::ShowWithBlockOption },
        { "blocked page", { true, 10000 }, false, 900000, D::AnswerAtOnce },
        { "closing browser", {}, true, 50000, D::AnswerAtOnce },
        { "closing browser, loop", { false, 10000 }, true, 10001, D::AnswerAtOnce },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecidePageDialog(c.history, c.closing, c.now), c.decision) << c.name;
}

TEST(PageDialogs, TheBoxBlocksUntilThePageNavigates)
{
    PageDialogHistory history;
    EXPECT_EQ(DecidePageDialog(history, false, 0), PageDialogDecision::Show);
    NotePageDialogClosed(history, 1000, false);
    EXPECT_EQ(DecidePageDialog(history, false, 1500), PageDialogDecision::ShowWithBlockOption);
    // The third argument is the state of the block box; from here on the window no longer matters,
    // as ten times its length shows.
    NotePageDialogClosed(history, 2000, true);
    EXPECT_EQ(DecidePageDialog(history, false, 2000 + 10 * kPageDialogLoopMs), PageDialogDecision::AnswerAtOnce);
    NotePageNavigated(history);
    // Navigation clears the closing time as well as the block. Only 100 ms have passed since the
    // close at 2000, well within a window that still held after 500 above, yet the plain dialog is
    // due.
    EXPECT_EQ(DecidePageDialog(history, false, 2100), PageDialogDecision::Show);
}

TEST(PageDialogs, TheUsersLeaveAnswersThePagesNextQuestionsOnItsWayOutOnly)
{
    using D = PageDialogDecision;
    PageDialogHistory history;
    EXPECT_EQ(DecideLeaveQuestion(history, false, 1000), D::Show);
    NotePageDialogClosed(history, 1000, false);
    // The agreement has to outlive the navigation that follows it, unlike the block and the
    // closing time.
    NoteLeaveAgreed(history, 1000);
    NotePageNavigated(history); // the reload the user agreed to
    // The agreement holds from 1000 up to and including 1000 + kLeaveAgreedMs. At 999 the elapsed
    // time would be negative, and the user is asked.
    const struct {
        const char* name;
        int64_t now;
        D decision;
    } cases[] = {
        { "at once", 1000, D::AnswerAtOnce },
        { "the page closing itself on its way out", 1000 + kLeaveAgreedMs, D::AnswerAtOnce },
        { "long after, the user is asked again", 1001 + kLeaveAgreedMs, D::Show },
        { "a clock that seems to go back asks", 999, D::Show },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideLeaveQuestion(history, false, c.now), c.decision) << c.name;
    EXPECT_EQ(DecidePageDialog(history, false, 1500), D::Show) << "the page's other dialogs are asked";
    // A blocked page gets no leave question either, even with no agreement noted.
    EXPECT_EQ(DecideLeaveQuestion(PageDialogHistory { true, {}, {} }, false, 0), D::AnswerAtOnce) << "blocked";
}

TEST(PageDialogs, TheCaptionNamesTheHostThatSpeaksNeverTheClient)
{
    // The frame's own host comes first. Without one, the top host may stand in only if no frame of
    // another host is present, since the dialog could then come from that frame; the neutral
    // embedded caption is used instead. With no host at all the caption speaks of this page.
    const struct {
        const char* name;
        const char* frameHost;
        const char* topHost;
        bool otherHostFrames;
        std::string caption;
    } cases[] = {
        { "the page itself", "evil.example", "evil.example", false, "evil.example" },
        { "a frame of another host names itself", "ads.example", "api.quelmarsaas.example", true, "ads.example" },
        { "a punycode host as it is", "xn--80ak6aa92e.com", "xn--80ak6aa92e.com", false, "xn--80ak6aa92e.com" },
        { "an opaque frame: the top page's host", "", "evil.example", false, "evil.example" },
        { "an opaque frame beside frames of other hosts", "", "api.quelmarsaas.example", true, kEmbeddedPageCaption },
        { "no host anywhere", "", "", false, kThisPageCaption },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PageDialogCaption(c.frameHost, c.topHost, c.otherHostFrames), c.caption);
    }
}

} // namespace
