// Which documents are a form's answer, and that going to one again waits for the user's yes.
#include "policies/form_resubmission.h"

#include <gtest/gtest.h>

namespace {

// A main-frame load whose one request went out with the method, ending at the history index.
void Load(FormAnswers& answers, const char* method, const std::string& address, int index, int count)
{
    NoteMainFrameRequest(answers, method, address);
    NoteMainFrameLoadEnded(answers, index, count, address);
}

TEST(FormResubmission, TheAnswerToAPostIsMarkedByItsHistoryEntry)
{
    FormAnswers answers;
    Load(answers, "GET", "/form", 0, 1);
    EXPECT_FALSE(HasFormAnswers(answers));
    Load(answers, "POST", "/order", 1, 2);
    EXPECT_TRUE(HasFormAnswers(answers));
    EXPECT_FALSE(IsFormAnswer(answers, 0));
    EXPECT_TRUE(IsFormAnswer(answers, 1));
    // Reloaded after a yes, it stays one.
    Load(answers, "POST", "/order", 1, 2);
    EXPECT_TRUE(IsFormAnswer(answers, 1));

    // Back on the form, a new page replaces the answer's entry: it is gone with it.
    Load(answers, "GET", "/form", 0, 2);
    Load(answers, "GET", "/list", 1, 2);
    EXPECT_FALSE(IsFormAnswer(answers, 1));

    // A form answered with a redirect shows a page that a reload fetches without the form.
    NoteMainFrameRequest(answers, "POST", "/order");
    Load(answers, "GET", "/done", 2, 3);
    EXPECT_FALSE(IsFormAnswer(answers, 2));
    // A document the client writes into the page after an answer makes no request: no answer.
    NoteMainFrameRequest(answers, "POST", "/order");
    NoteMainFrameLoadEnded(answers, 3, 4, "data:text/html,crashed");
    EXPECT_FALSE(IsFormAnswer(answers, 3));
    // A history that shrank forgets the entries past its end; indices outside it are no answer.
    Load(answers, "POST", "/order", 3, 4);
    Load(answers, "GET", "/list", 1, 2);
    EXPECT_FALSE(IsFormAnswer(answers, 3));
    EXPECT_FALSE(IsFormAnswer(answers, -1));
}

TEST(FormResubmission, GoingAgainToAFormsAnswerWaitsForTheUsersYes)
{
    FormAnswers answers;
    Load(answers, "GET", "/form", 0, 1);
    Load(answers, "POST", "/order", 1, 2);
    const struct {
        const char* name;
        GoingKind kind;
        int target;
        bool agreed;
        bool goes;
    } cases[] = {
        { "a reload of the answer", GoingKind::Reload, 1, false, false },
        { "a reload of the answer, the user agreed", GoingKind::Reload, 1, true, true },
        { "a reload of the form", GoingKind::Reload, 0, false, true },
        { "forward onto the answer", GoingKind::History, 1, false, false },
        { "forward onto the answer, the user agreed", GoingKind::History, 1, true, true },
        { "back onto the form", GoingKind::History, 0, false, true },
        { "a new navigation", GoingKind::Other, 1, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MayGoAtOnce(answers, c.kind, c.target, c.agreed), c.goes);
    }
}

} // namespace
