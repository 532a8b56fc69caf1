// The engine's part of printing and printing to PDF, one at a time: the engine crashes when a print
// starts while a PDF is being written (and the other way round), so a request that comes while one
// runs waits. Only the engine's part takes a turn (a print dialog never does), and each job ends
// its turn within its time limit (kPrintEngineTimeLimitMs), so no turn waits on the user.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

// Main thread only.
class PrintQueue {
public:
    // Names one turn. A job ends its turn with finished(ticket) on every way it can end; a ticket
    // whose turn is already over (the job ended it, or it timed out) changes nothing.
    using Ticket = uint64_t;
    // A job starts its work and calls finished() once the engine reports it done (or at once, when
    // there was nothing to do).
    using Job = std::function<void(Ticket ticket)>;
    // Waits its turn.
    void run(Job job);
    void finished(Ticket ticket);
    bool busy() const { return m_current != 0; }
    void clear() { m_jobs.clear(); }

private:
    void startNext();

    std::deque<Job> m_jobs;
    Ticket m_current = 0; // the turn under way, 0 when none
    Ticket m_lastTicket = 0;
};
