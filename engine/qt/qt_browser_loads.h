// A browser's main-frame loads as the component's load events: a load's start (once its answer has
// come), its end or error, the renderer's end, and the loads the shell asks for (an address, a
// reload, back and forward, a page of the client's own).
//
// Owned by its QtBrowserHost, made once the host has its page, and gone with the host. Main thread
// only.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

class QWebEngineLoadingInfo;
class QtBrowserHost;
class TChromium;

class QtBrowserLoads : public QObject {
public:
    QtBrowserLoads(QtBrowserHost& host, TChromium& owner);

    // The server has answered the main frame's load (its document is committed, or it asks who
    // the user is): the load's start is raised, once a load.
    void responseArrived();
    // The pending main-frame load stops and is reported as a load error with this code, as if the
    // engine had given up on it.
    void abandon(int errorCode);

    // Now: the component posts them, as they may be asked for from inside the engine's signals.
    void load(const QUrl& address);
    void reload();
    void trigger(QWebEnginePage::WebAction action);
    void showHtml(const QString& html);

    // The address shown, or the one asked for while nothing is shown yet.
    QString address() const;
    // A main-frame load started and its answer has not come.
    bool awaitingResponse() const { return m_awaitingResponse; }

private:
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void rendererEnded(QWebEnginePage::RenderProcessTerminationStatus status);

    QtBrowserHost& m_host;
    TChromium& m_owner;
    bool m_awaitingResponse = false;
    bool m_lostWithRenderer = false; // the renderer died since the last load started
};
