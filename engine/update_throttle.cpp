/*
 * Holds at most one pending update, which post() replaces and either applies directly or leaves to
 * a single-shot timer.
 */
#include "engine/update_throttle.h"

UpdateThrottle::UpdateThrottle(int intervalMs)
    : m_intervalMs(intervalMs)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { applyWaiting(); });
}

void UpdateThrottle::post(std::function<void()> apply)
{
    m_waiting = std::move(apply);
    if (m_timer.isActive())
        return;
    const qint64 since = m_sinceLast.isValid() ? m_sinceLast.elapsed() : m_intervalMs;
    if (since >= m_intervalMs) {
        applyWaiting();
        return;
    }
    // With a 200 ms interval and 150 ms elapsed, this waits 50 ms.
    m_timer.start(int(m_intervalMs - since));
}

void UpdateThrottle::applyWaiting()
{
    if (!m_waiting)
        return;
    // The update may post the next one.
    const std::function<void()> apply = std::move(m_waiting);
    m_waiting = nullptr;
    // Restarted before apply(), so a nested post() waits instead of recursing.
    m_sinceLast.start();
    apply();
}
