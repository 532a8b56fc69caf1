// Leaving: the question, the browser's orderly close through the host control, and the window's
// close once the engine reports the main browser gone. Owned by the shell window, made with it.
#pragma once

#include "engine/cef_types.h"

#include <atomic>
#include <functional>

class QWidget;
class TChromium;

// Main thread, except BrowserClosing and BrowserClosed, which run on the engine UI thread and
// only read the component, write FBrowserGone and post.
class ClosingSequence {
public:
    // dropCreation: the browser's creation, if one is asked for and not yet begun, is given up;
    // true when no browser is to be waited for.
    ClosingSequence(QWidget& window, TChromium& chromium, std::function<bool()> dropCreation);

    // The window's close request: CanClose once the main browser is gone; the question first
    // while leaving is not yet decided.
    void CloseQuery(bool& CanClose);
    // The session ends or the client was told to stop: close in order without the question.
    void CloseWithoutQuestion();
    // Leaving is confirmed, or the main browser is gone: nothing is to come back.
    bool Leaving() const { return FExitConfirmed || FBrowserGone.load(); }

    // ^Engine UI thread.
    // The main browser's close waits for the host control to be freed on the main thread.
    void BrowserClosing(int browserId, TCefCloseBrowserAction& aAction);
    // Once the main browser is gone the window may close.
    void BrowserClosed();
    // Main thread: the host control is freed (the browser's window went with it).
    void HostFreed() { m_hostPresent = false; }

    // ^The closing flags. FExitConfirmed: main thread. FBrowserGone: written on the engine UI
    // thread before the WM_CLOSE that makes the main thread read it.
    bool FExitConfirmed = false;
    std::atomic<bool> FBrowserGone { false };

private:
    // Leaving is decided: out of sight, the browser closing. True when no browser is to be waited for.
    bool beginLeaving();

    QWidget& m_window;
    TChromium& m_chromium;
    std::function<bool()> m_dropCreation;
    std::atomic<bool> m_hostPresent { true }; // the host control not yet freed; read on the engine UI thread
};
