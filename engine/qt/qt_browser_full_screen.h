// A browser's full screen: the page's request puts the shell's window into the window system's
// full-screen state (a pop-up's page takes it inside its own window), and the page is told it is
// in (or out of) full screen only once its view has the size that goes with it, so the page's
// fullscreenchange handlers read the new size, as in a browser. Esc and F11 leave it.
//
// Owned by its QtBrowserHost, made once the host has its page and window, and gone with the host;
// a request still waiting for its size goes with the view. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWebEngineFullScreenRequest>

class QKeyEvent;
class QtBrowserHost;
class TChromium;

class QtBrowserFullScreen : public QObject {
public:
    QtBrowserFullScreen(QtBrowserHost& host, TChromium& owner);

    // The user's key, before the page sees it: Esc and F11 ask the page to leave full screen.
    void leaveOnKey(const QKeyEvent& event);
    bool on() const { return m_on; }

private:
    void requested(QWebEngineFullScreenRequest request);

    QtBrowserHost& m_host;
    TChromium& m_owner;
    bool m_on = false;
    QPointer<QObject> m_answer; // a request waiting for the view's new size
};
