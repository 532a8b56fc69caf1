// A page that failed to load for want of the network comes back by itself: while it shows the
// error, its host is watched with plain connects (no load, so neither the failover's count nor
// its ring moves), and once the host takes a connection the page is loaded again, once. A note
// above the page says so.
#include "shell/network_return.h"

#include "engine/tcefapplication.h"
#include "engine/tchromium.h"
#include "shell/closing_sequence.h"
#include "shell/reconnect_watch.h"

#include <QLabel>

namespace {
// The engine's switches that decide where its connections go, as the client gave them to it;
// the last of a kind counts, as in the engine.
EngineRoute EngineRouteOfThisRun()
{
    EngineRoute route;
    if (!GlobalCEFApp)
        return route;
    const QStringList switches = GlobalCEFApp->EngineSwitches();
    for (const QString& value : switches) {
        static const QString kRules = QStringLiteral("--host-resolver-rules=");
        static const QString kProxy = QStringLiteral("--proxy-server=");
        if (value.startsWith(kRules))
            route.hostResolverRules = value.mid(kRules.size()).toStdString();
        else if (value.startsWith(kProxy))
            route.proxyServer = value.mid(kProxy.size()).toStdString();
    }
    return route;
}
} // namespace

NetworkReturn::NetworkReturn(TChromium& chromium, const ClosingSequence& closing, QObject* window)
    : m_chromium(chromium)
    , m_closing(closing)
    , m_window(window)
{
}

void NetworkReturn::NetworkFailed(const QString& failedUrl)
{
    if (m_closing.Leaving())
        return;
    const std::optional<ProbeTarget> target = ReconnectProbeTarget(failedUrl.toStdString(), EngineRouteOfThisRun());
    if (!target) {
        StopWatching();
        return;
    }
    // The same page failing again after it was loaded again goes on with the longer waits.
    if (failedUrl != m_reconnectUrl)
        m_reconnectProbes = 0;
    m_reconnectUrl = failedUrl;
    if (!m_watch) {
        m_watch = new TReconnectWatch(m_window);
        m_watch->OnReconnected = [this] { reconnected(); };
    }
    m_watch->Start(*target, m_reconnectProbes);
    if (!m_reconnectNote) {
        auto* note = new QLabel(QStringLiteral("网络恢复后将自动重新载入"));
        note->setObjectName(QStringLiteral("ReconnectNote"));
        note->setAccessibleName(note->text());
        note->setStyleSheet(QStringLiteral("#ReconnectNote { background: #e8f0fe; color: #1a3e72;"
                                           " border-bottom: 1px solid #a8c1ec; padding: 3px 8px; }"));
        note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_reconnectNote = note;
        m_chromium.PlaceBar(m_chromium.MainBrowserId(), note, bpAbovePage);
    }
    if (m_reconnectNote)
        m_reconnectNote->show();
}

void NetworkReturn::reconnected()
{
    if (m_watch)
        m_reconnectProbes = m_watch->ProbesDone();
    if (m_reconnectNote)
        m_reconnectNote->hide();
    if (!m_closing.FExitConfirmed)
        m_chromium.ReloadBrowser(m_chromium.MainBrowserId());
}

void NetworkReturn::StopWatching()
{
    if (m_watch && m_watch->Active()) {
        m_reconnectProbes = m_watch->ProbesDone();
        m_watch->Stop();
    }
    if (m_reconnectNote)
        m_reconnectNote->hide();
}

void NetworkReturn::ServiceAnswered()
{
    m_reconnectUrl.clear();
    m_reconnectProbes = 0;
}
