// When a page that does not answer is offered the way back: cases as the user's actions, the
// renderer's answers and the timer, each with what the watch asks its caller to do.
#include "policies/unanswered_page.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Steps: "act T" (the user at T ms), "check T" and "busy T" (the timer at T, the page waiting on
// the user for busy), "answer", "wait" (the user's choice). The log: "probe", "at T", "ask",
// "close", one word a thing the caller is to do.
std::string Replay(const std::vector<std::string>& steps)
{
    UnansweredPageWatch watch;
    std::ostringstream log;
    for (const std::string& step : steps) {
        std::istringstream words(step);
        std::string what;
        int64_t at = 0;
        words >> what >> at;
        if (what == "act") {
            const UnansweredPageWatch::Step s = watch.userActed(at);
            if (s.sendProbe)
                log << "probe ";
            if (s.checkAtMs)
                log << "at " << *s.checkAtMs << ' ';
        } else if (what == "check" || what == "busy") {
            if (watch.check(at, what == "busy"))
                log << "ask ";
        } else if (what == "answer") {
            if (watch.pageAnswered())
                log << "close ";
        } else if (what == "wait") {
            watch.waitChosen();
        }
    }
    std::string text = log.str();
    if (!text.empty())
        text.pop_back();
    return text;
}

TEST(UnansweredPage, TheQuestionComesOnlyWhenTheUsersActionStaysUnansweredForTheLimit)
{
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        const char* log;
    };
    const Case cases[] = {
        { "a page that answers is never asked about", { "act 0", "answer", "check 15000" }, "probe at 15000" },
        { "an unanswered action asks at the limit", { "act 100", "check 15099", "check 15100" }, "probe at 15100 ask" },
        { "a check before the time keeps the time", { "act 0", "check 14990", "check 15000" }, "probe at 15000 ask" },
        { "more actions neither probe again nor move the time", { "act 0", "act 5000", "act 14000", "check 15000" },
          "probe at 15000 ask" },
        { "the answer takes the question back", { "act 0", "check 15000", "answer" }, "probe at 15000 ask close" },
        { "after the answer the next action probes afresh", { "act 0", "answer", "act 20000", "check 35000" },
          "probe at 15000 probe at 35000 ask" },
        // Waiting: the old probe still stands; the next action gives it the limit again.
        { "wait, then act again", { "act 0", "check 15000", "wait", "check 30000", "act 40000", "check 55000" },
          "probe at 15000 ask at 55000 ask" },
        { "no action after waiting, no question", { "act 0", "check 15000", "wait", "check 60000" },
          "probe at 15000 ask" },
        { "a page waiting on its own dialog is not stuck", { "act 0", "busy 15000", "act 16000", "check 31000" },
          "probe at 15000 at 31000 ask" },
        { "an answer while nothing is up closes nothing", { "act 0", "answer", "answer" }, "probe at 15000" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Replay(c.steps), c.log) << c.name;
}

} // namespace
