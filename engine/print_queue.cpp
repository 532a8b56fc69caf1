#include "engine/print_queue.h"

void PrintQueue::run(Job job)
{
    m_jobs.push_back(std::move(job));
    startNext();
}

void PrintQueue::finished()
{
    m_busy = false;
    startNext();
}

void PrintQueue::startNext()
{
    if (m_busy || m_jobs.empty())
        return;
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_busy = true;
    job();
}
