// A page that failed to load for want of the network comes back by itself: while it shows the
// error, its host is watched with plain connects (no load, so neither the failover's count nor
// its ring moves), and once the host takes a connection the page is loaded again, once. A note
// above the page says so.
#include "shell/uminibrowser.h"

#include "engine/tcefapplication.h"
#include "shell/reconnect_watch.h"
#include "shell/shell_messages.h"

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

void TMiniBrowserFrm::NetworkFailedMsg(const QString& failedUrl)
{
    if (FExitConfirmed || FBrowserGone.load())
        return;
    const std::optional<ProbeTarget> target = ReconnectProbeTarget(failedUrl.toStdString(), EngineRouteOfThisRun());
    if (!target) {
        StopReconnectWatch();
        return;
    }
    // The same page failing again after it was loaded again goes on with the longer waits.
    if (failedUrl != m_reconnectUrl)
        m_reconnectProbes = 0;
    m_reconnectUrl = failedUrl;
    if (!ReconnectWatch1) {
        ReconnectWatch1 = new TReconnectWatch(this);
        ReconnectWatch1->OnReconnected = [this] { Reconnected(); };
    }
    ReconnectWatch1->Start(*target, m_reconnectProbes);
    if (!m_reconnectNote) {
        auto* note = new QLabel(QStringLiteral("网络恢复后将自动重新载入"));
        note->setObjectName(QStringLiteral("ReconnectNote"));
        note->setAccessibleName(note->text());
        note->setStyleSheet(QStringLiteral("#ReconnectNote { background: #e8f0fe; color: #1a3e72;"
                                           " border-bottom: 1px solid #a8c1ec; padding: 3px 8px; }"));
        note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_reconnectNote = note;
        Chromium1->PlaceBar(Chromium1->MainBrowserId(), note, bpAbovePage);
    }
    if (m_reconnectNote)
        m_reconnectNote->show();
}

void TMiniBrowserFrm::Reconnected()
{
    if (ReconnectWatch1)
        m_reconnectProbes = ReconnectWatch1->ProbesDone();
    if (m_reconnectNote)
        m_reconnectNote->hide();
    if (!FExitConfirmed)
        Chromium1->ReloadBrowser(Chromium1->MainBrowserId());
}

void TMiniBrowserFrm::StopReconnectWatch()
{
    if (ReconnectWatch1 && ReconnectWatch1->Active()) {
        m_reconnectProbes = ReconnectWatch1->ProbesDone();
        ReconnectWatch1->Stop();
    }
    if (m_reconnectNote)
        m_reconnectNote->hide();
}
