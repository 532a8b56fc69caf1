/*
 * Runs tasks one at a time, in posting order, on one thread: post appends and wakes the loop, run
 * waits on a promise that its queued task fulfils, and the destructor lets the queue drain before
 * it joins.
 */
#include "engine/sim/engine_thread.h"

#include <future>

SimEngineThread::SimEngineThread()
    : m_thread([this] { loop(); })
{
}

SimEngineThread::~SimEngineThread()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SimEngineThread::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_all();
}

void SimEngineThread::run(const std::function<void()>& task)
{
    // Waiting here for a task queued to this same thread would deadlock.
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    post([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void SimEngineThread::flush()
{
    run([] {});
}

void SimEngineThread::loop()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // The lock is released by now, so a task may post.
        task();
    }
}
