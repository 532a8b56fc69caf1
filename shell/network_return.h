// A page that failed to load for want of the network comes back by itself: while it shows the
// error, its host is watched with plain connects (no load, so neither the failover's count nor
// its ring moves), and once the host takes a connection the page is loaded again, once. A note
// above the page says so. Owned by the shell window, made with it.
#pragma once

#include <QPointer>
#include <QString>

class ClosingSequence;
class QLabel;
class QObject;
class TChromium;
class TReconnectWatch;

// Main thread only.
class NetworkReturn {
public:
    // The watch lives as a child of the window.
    NetworkReturn(TChromium& chromium, const ClosingSequence& closing, QObject* window);

    // The main page failed to load for want of the network and shows the error: its host is
    // watched, and the page loaded again once the host takes connections.
    void NetworkFailed(const QString& failedUrl);
    // A new load of the main page: the error is no longer shown.
    void StopWatching();
    // A server has answered the main browser: the waits start from the shortest again.
    void ServiceAnswered();

private:
    void reconnected();

    TChromium& m_chromium;
    const ClosingSequence& m_closing;
    QObject* m_window;
    TReconnectWatch* m_watch = nullptr; // made when a page first fails for want of the network; a child of the window
    QString m_reconnectUrl; // the page last watched for, and the looks made for it so far
    int m_reconnectProbes = 0;
    QPointer<QLabel> m_reconnectNote; // above the main page while its host is watched
};
