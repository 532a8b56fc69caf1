// Watches for a host that could not be reached to take connections again: a plain TCP connect to
// it, no page load, so a look is neither a load error nor a request at any server. Looks come
// after a growing wait, and at once when the system says the network is back.
#pragma once

#include "site/reconnect_probe.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;

// Main thread only.
class TReconnectWatch : public QObject {
    Q_OBJECT
public:
    explicit TReconnectWatch(QObject* parent = nullptr);
    ~TReconnectWatch() override;

    // Watches the target, the first look after the wait for `probesDone` looks already made.
    void Start(const ProbeTarget& target, int probesDone);
    // No more looks; a look under way is dropped.
    void Stop();
    bool Active() const { return m_active; }
    int ProbesDone() const { return m_probesDone; }
    // The target took a connection: called once, and the watch has stopped.
    std::function<void()> OnReconnected;

private:
    void probe();
    void probeEnded(bool connected);
    void dropSocket(); // the look under way, if any, ends unheard
    void scheduleNext();
    void networkReachabilityChanged();

    QTimer m_wait;
    QTimer m_probeLimit;
    QTcpSocket* m_socket = nullptr;
    ProbeTarget m_target;
    int m_probesDone = 0;
    bool m_active = false;
    bool m_listening = false; // to the system's word on the network
};
