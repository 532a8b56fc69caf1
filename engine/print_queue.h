// Printing and printing to PDF one at a time: the engine crashes when a print starts while a PDF
// is being written (and the other way round), so a request that comes while one runs waits.
#pragma once

#include <deque>
#include <functional>

// Main thread only.
class PrintQueue {
public:
    // A job starts its work and calls finished() once the engine reports it done (or at once, when
    // there was nothing to do).
    using Job = std::function<void()>;
    void run(Job job);
    void finished();
    bool busy() const { return m_busy; }
    void clear() { m_jobs.clear(); }

private:
    void startNext();

    std::deque<Job> m_jobs;
    bool m_busy = false;
};
