/*
 * Keeps one page's wait for an answer: userActed sets a deadline, check turns it into the
 * question, and waitChosen or pageAnswered clears it.
 */
#include "policies/unanswered_page.h"

UnansweredPageWatch::Step UnansweredPageWatch::userActed(int64_t nowMs)
{
    Step step;
    // The question is up, or the wait already runs from an earlier action.
    if (m_questionShown || m_questionDueMs)
        return step;
    // After waitChosen the first probe is still out, so a new action sets only a new deadline.
    if (!m_probeSentMs) {
        m_probeSentMs = nowMs;
        step.sendProbe = true;
    }
    m_questionDueMs = nowMs + kUnansweredPageLimitMs;
    step.checkAtMs = m_questionDueMs;
    return step;
}

bool UnansweredPageWatch::check(int64_t nowMs, bool pageWaitsOnUser)
{
    if (m_questionShown || !m_questionDueMs || nowMs < *m_questionDueMs)
        return false;
    // Cleared even when the page waits on the user, or userActed could not start another wait.
    m_questionDueMs.reset();
    if (pageWaitsOnUser)
        return false;
    m_questionShown = true;
    return true;
}

void UnansweredPageWatch::waitChosen()
{
    m_questionShown = false;
    m_questionDueMs.reset();
}

bool UnansweredPageWatch::pageAnswered()
{
    const bool shown = m_questionShown;
    *this = UnansweredPageWatch();
    return shown;
}
