// When a page's renderer no longer answers: the client asks the renderer (a probe it must answer
// between two tasks of the page) when the user presses a key or a button, or turns the wheel, on
// the page; a probe still unanswered a while after the user acted means the page is stuck (a loop
// that never yields, a renderer wedged), and the user is offered to wait or to load the page
// again. An answer, a new document or the renderer's end takes the question back. Pure: the
// caller passes the clock, sends the probe, runs a timer to the time it is told and shows or
// hides the question.
#pragma once

#include <cstdint>
#include <optional>

// How long the user's action may go unanswered before the question: as Chromium waits on input.
inline constexpr int64_t kUnansweredPageLimitMs = 15000;

// One page's watch. Main thread; owned by whoever watches the page.
class UnansweredPageWatch {
public:
    struct Step {
        bool sendProbe = false; // ask the renderer now
        std::optional<int64_t> checkAtMs; // call check() then (a new time replaces the last)
    };

    // The user acted on the page at nowMs.
    Step userActed(int64_t nowMs);
    // The time for the question may have come: true to show it now. A page that waits on the user
    // (its own dialog, a print) is not stuck: the user's next action starts the wait again.
    bool check(int64_t nowMs, bool pageWaitsOnUser);
    // The user chose to wait: the question goes, and the user's next action starts the wait
    // again while the probe is still unanswered.
    void waitChosen();
    // The renderer answered, a new document came, or the renderer ended: the watch starts afresh.
    // True when the question is up and is to go.
    bool pageAnswered();

    // When the question is due, while it is: a check before then keeps it.
    std::optional<int64_t> questionDueMs() const { return m_questionDueMs; }
    bool probeOutstanding() const { return m_probeSentMs.has_value(); }
    bool questionShown() const { return m_questionShown; }

private:
    std::optional<int64_t> m_probeSentMs;
    std::optional<int64_t> m_questionDueMs;
    bool m_questionShown = false;
};

// The question's words.
inline constexpr const char* kUnansweredPageCaption = "页面无响应";
inline constexpr const char* kUnansweredPageText = "此页面没有响应。您可以等待它恢复响应，也可以重新载入此页面。";
inline constexpr const char* kUnansweredPageWait = "等待";
inline constexpr const char* kUnansweredPageReload = "重新载入";
