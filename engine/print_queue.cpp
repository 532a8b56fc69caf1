/*
 * Starts jobs in arrival order, the next one when the current ticket finishes.
 */
#include "engine/print_queue.h"

void PrintQueue::run(Job job)
{
    m_jobs.push_back(std::move(job));
    startNext();
}

void PrintQueue::finished(Ticket ticket)
{
    if (ticket == 0 || ticket != m_current)
        return;
    m_current = 0;
    startNext();
}

void PrintQueue::startNext()
{
    if (busy() || m_jobs.empty())
        return;
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    // Set before the call, since the job may finish at once.
    m_current = ++m_lastTicket;
    job(m_current);
}
