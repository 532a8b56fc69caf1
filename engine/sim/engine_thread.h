// A real thread with a task queue, standing in for one of the engine's own threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Owned by the simulated engine on the main thread; tasks run on the thread itself.
class SimEngineThread {
public:
    explicit SimEngineThread();
    ~SimEngineThread();
    SimEngineThread(const SimEngineThread&) = delete;
    SimEngineThread& operator=(const SimEngineThread&) = delete;

    // Any thread.
    void post(std::function<void()> task);
    // Runs the task on this thread and waits for it; runs it at once when already here.
    void run(const std::function<void()>& task);
    // Waits until every task posted so far has run.
    void flush();
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }
    std::thread::id id() const { return m_thread.get_id(); }

private:
    void loop();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};
