// A page whose renderer process died: loaded again by itself after a pause, a few times in a row,
// then the client's own page with a button that loads the address again. Pop-ups the same way,
// each in its own window. Owned by the shell window, made with it.
#pragma once

#include "policies/renderer_crash.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstddef>
#include <map>

class ClosingSequence;
class TChromium;

// Main thread only.
class RendererRecovery : public QObject {
    Q_OBJECT
public:
    RendererRecovery(TChromium& chromium, const ClosingSequence& closing);

    void RendererGone(int browserId);
    // The browser has closed: its count goes with it.
    void BrowserClosed(int browserId);
    // The browsers whose crashes are being counted.
    std::size_t CountedBrowsers() const { return m_crashes.size(); }

    // The pause before a crashed page loads again; lowered by tests.
    int ReloadDelayMs = kRendererReloadDelayMs;

private:
    TChromium& m_chromium;
    const ClosingSequence& m_closing;
    std::map<int, RendererCrashCount> m_crashes; // by browser id, while the browser lives
    QElapsedTimer m_clock;
};
