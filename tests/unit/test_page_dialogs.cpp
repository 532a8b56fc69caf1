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
    NotePageDialogClosed(history, 2000, true);
    EXPECT_EQ(DecidePageDialog(history, false, 2000 + 10 * kPageDialogLoopMs), PageDialogDecision::AnswerAtOnce);
    NotePageNavigated(history);
    EXPECT_EQ(DecidePageDialog(history, false, 2100), PageDialogDecision::Show);
}

} // namespace
