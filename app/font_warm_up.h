// The fonts of the window's first paint, made ready beside the application's start. The paint
// would otherwise do it all first: the font configuration's files parsed and its caches opened
// (some 4 ms), then Qt's font database filled and the overlay's font matched, with its list of
// fallback fonts for the Chinese text sorted from every font installed (some 4 ms more). The font
// library keeps one configuration for the process and is safe to start from any thread; Qt's font
// database and the fallback lists are shared by every thread and guarded by Qt, so what the
// thread finds, the paint finds ready.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Made, told and finished on the main thread; the work runs on a thread of its own, started
// before the application is made (a thread started later would wait for the engine's libraries,
// which load from then on).
class FontWarmUp {
public:
    // Starts reading the font configuration.
    FontWarmUp();
    // As finish().
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Once the application is made: the thread goes on with lookUp, which must be safe on any
    // thread while the application exists (it makes fonts of its own and measures with them).
    void applicationMade(std::function<void()> lookUp);
    // Waits for the thread's end, a look-up given before it included; without one the thread
    // ends at once. Before the application goes.
    void finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_told;
    bool m_finishing = false;
    std::function<void()> m_lookUp;
    std::thread m_thread;
};
