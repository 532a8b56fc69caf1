/*
 * Alternates waits and single connection attempts until one succeeds or Stop is called. The wait
 * timer leads to probe, and a connection, an error or the time limit all lead to probeEnded, which
 * either schedules the next wait or ends the watch and calls OnReconnected. A non-null m_socket
 * marks an attempt under way and keeps a second from starting.
 */
#include "shell/reconnect_watch.h"

#include <QNetworkInformation>
#include <QNetworkProxy>
#include <QTcpSocket>

namespace {
// The system's word on the network, where a backend for it is present (NetworkManager, GLib); a
// system without one leaves the looks to the clock. Loaded once, when the first watch starts.
QNetworkInformation* systemNetworkInformation()
{
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return loaded ? QNetworkInformation::instance() : nullptr;
}
} // namespace

TReconnectWatch::TReconnectWatch(QObject* parent)
    : QObject(parent)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, [this] { probe(); });
    m_probeLimit.setSingleShot(true);
    m_probeLimit.setInterval(kReconnectProbeTimeoutMs);
    connect(&m_probeLimit, &QTimer::timeout, this, [this] { probeEnded(false); });
}

TReconnectWatch::~TReconnectWatch()
{
    Stop();
}

void TReconnectWatch::Start(const ProbeTarget& target, int probesDone)
{
    Stop();
    m_target = target;
    m_probesDone = probesDone;
    m_active = true;
    // The connection outlives Stop, so m_listening keeps a later Start from adding another, which
    // would call the slot twice per change.
    QNetworkInformation* network = m_listening ? nullptr : systemNetworkInformation();
    if (network) {
        m_listening = true;
        connect(network, &QNetworkInformation::reachabilityChanged, this, [this] { networkReachabilityChanged(); });
    }
    scheduleNext();
}

void TReconnectWatch::Stop()
{
    m_active = false;
    m_wait.stop();
    dropSocket();
}

void TReconnectWatch::dropSocket()
{
    m_probeLimit.stop();
    if (m_socket) {
        // Disconnecting first keeps abort from reporting back here. deleteLater is needed because
        // this can run inside one of the socket's own signals.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void TReconnectWatch::scheduleNext()
{
    m_wait.start(ReconnectProbeDelayMs(m_probesDone));
}

void TReconnectWatch::networkReachabilityChanged()
{
    QNetworkInformation* network = QNetworkInformation::instance();
    if (!m_active || m_socket || !network || network->reachability() != QNetworkInformation::Reachability::Online)
        return;
    // Without this the pending wait would still fire after the early look.
    m_wait.stop();
    probe();
}

void TReconnectWatch::probe()
{
    if (!m_active || m_socket)
        return;
    // Counted before the outcome is known, so a watch started at 0 waits the delay for 0, then
    // after one failure the delay for 1.
    ++m_probesDone;
    m_socket = new QTcpSocket(this);
    // Straight to the host: the engine's connection is not made through any proxy of Qt's either.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QTcpSocket::connected, this, [this] { probeEnded(true); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { probeEnded(false); });
    // Started before connecting, so that a failure reported at once finds the limit running and
    // stops it.
    m_probeLimit.start();
    m_socket->connectToHost(QString::fromStdString(m_target.host), static_cast<quint16>(m_target.port));
}

void TReconnectWatch::probeEnded(bool connected)
{
    dropSocket();
    if (!m_active)
        return;
    if (!connected) {
        scheduleNext();
        return;
    }
    // Cleared before the callback, which may therefore call Start again; the count of looks stays
    // readable.
    m_active = false;
    if (OnReconnected)
        OnReconnected();
}
