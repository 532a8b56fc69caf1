/*
 * One worker thread initialises fontconfig, then sleeps until the main thread hands it a look-up
 * or tells it to finish.
 */
#include "app/font_warm_up.h"

#include <fontconfig/fontconfig.h>

// The thread is the last member declared, so the mutex, condition and flag exist before run()
// touches them.
FontWarmUp::FontWarmUp()
    : m_thread([this] { run(); })
{
}

FontWarmUp::~FontWarmUp()
{
    finish();
}

void FontWarmUp::applicationMade(std::function<void()> lookUp)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_lookUp = std::move(lookUp);
    }
    m_told.notify_one();
}

void FontWarmUp::finish()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_finishing = true;
    }
    m_told.notify_one();
    // Already joined when the destructor follows an explicit finish().
    if (m_thread.joinable())
        m_thread.join();
}

void FontWarmUp::run()
{
    FcInit();
    std::function<void()> lookUp;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_told.wait(lock, [this] { return m_finishing || m_lookUp; });
        if (!m_lookUp)
            return;
        // Taken out under the lock but called after its release, so finish() is held up only in
        // join().
        lookUp = std::move(m_lookUp);
    }
    lookUp();
}
