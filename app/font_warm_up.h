// The font configuration, read beside the application's start. The window's first paint would
// otherwise read it first: the configuration's files parsed and the font caches opened, some 4 ms
// of the time before the loading overlay is on screen. The font library keeps one configuration
// for the process and is safe to start from any thread, so Qt's later use finds it ready.
#pragma once

#include <thread>

// Made and waited for on the main thread; the reading runs on a thread of its own.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    // Waits for the reading, so nothing of it runs beside the window's paint.
    ~FontConfigWarmUp();
    void wait();

private:
    std::thread m_reading;
};
