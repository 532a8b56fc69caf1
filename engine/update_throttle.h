// Lets a stream of updates through at most once an interval: the first after a quiet spell at
// once, then the newest at the end of each interval, so the last one always arrives. A page that
// sets its title or moves its window thousands of times a second costs the window system (and
// the window manager, which draws every caption) a few changes a second, as in Chromium.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// How often a page's caption, or a pop-up's place and size, may change: five times a second.
inline constexpr int kPageUpdateIntervalMs = 200;

// Main thread only. Owned by whatever the updates change, so a waiting update never outlives it.
class UpdateThrottle {
public:
    explicit UpdateThrottle(int intervalMs = kPageUpdateIntervalMs);
    UpdateThrottle(const UpdateThrottle&) = delete;
    UpdateThrottle& operator=(const UpdateThrottle&) = delete;

    // Applies the update now, or keeps it in place of the one waiting, to be applied once an
    // interval has passed since the last.
    void post(std::function<void()> apply);
    // Whether an update is waiting for its turn.
    bool waiting() const { return bool(m_waiting); }

private:
    void applyWaiting();

    const int m_intervalMs;
    QTimer m_timer;
    QElapsedTimer m_sinceLast; // invalid until the first update is applied
    std::function<void()> m_waiting;
};
