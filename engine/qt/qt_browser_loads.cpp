#include "engine/qt/qt_browser_loads.h"

#include "engine/qt/qt_authentication.h"
#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_engine_objects.h"
#include "engine/qt/qt_form_resubmission.h"
#include "engine/qt/qt_web_page.h"
#include "engine/tchromium.h"

#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>

QtBrowserLoads::QtBrowserLoads(QtBrowserHost& host, TChromium& owner)
    : m_host(host)
    , m_owner(owner)
{
    QWebEnginePage* page = host.page();
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // The handlers may close the browser; it ends only once they have returned.
        const QtBrowserHost::Hold hold = m_host.hold();
        loadingChanged(info);
    });
    // Qt tells no response apart; the address changes (or the progress moves) when the answer
    // has come and the document is committed.
    connect(page, &QWebEnginePage::urlChanged, this, [this] { responseArrived(); });
    connect(page, &QWebEnginePage::loadProgress, this, [this](int progress) {
        if (progress > 0)
            responseArrived();
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                const QtBrowserHost::Hold hold = m_host.hold();
                rendererEnded(status);
            });
}

void QtBrowserLoads::loadingChanged(const QWebEngineLoadingInfo& info)
{
    QtWebPage* page = m_host.page();
    const auto status = info.status();
    const bool started = status == QWebEngineLoadingInfo::LoadStartedStatus;
    m_awaitingResponse = started;
    if (started)
        m_lostWithRenderer = false;

    m_owner.RaiseLoadingStateChange(m_host.ref(), started, page && page->history()->canGoBack(),
                                    page && page->history()->canGoForward());
    if (started)
        return;
    if (status != QWebEngineLoadingInfo::LoadSucceededStatus && status != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    const QString url = info.url().toString();
    const QtFrame frame(true, url);
    int httpStatusCode = 200;
    if (status == QWebEngineLoadingInfo::LoadFailedStatus) {
        // Qt counts HTTP error statuses as failed loads; the engine reports a load error only for
        // failures below HTTP (its negative network error codes).
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            httpStatusCode = info.errorCode();
        } else if (const int status = AuthenticationStatusFor(info.errorCode())) {
            // The server (or the proxy) answered with a question the user did not answer: its answer.
            httpStatusCode = status;
        } else if (m_lostWithRenderer) {
            // The load ended with its renderer: that death is reported (and answered) once, as
            // the renderer's end, never again as a host that failed to answer.
            httpStatusCode = 0;
        } else {
            httpStatusCode = 0;
            m_owner.RaiseLoadError(m_host.ref(), &frame, info.errorCode(), info.errorString(), url);
        }
    }
    m_owner.RaiseLoadEnd(m_host.ref(), &frame, httpStatusCode);
}

void QtBrowserLoads::responseArrived()
{
    QtWebPage* page = m_host.page();
    if (!m_awaitingResponse || !page)
        return;
    m_awaitingResponse = false;
    // A new document: its dialogs start afresh.
    page->javaScriptDialogs().pageNavigated();
    const QtFrame frame(true, page->url().toString());
    m_owner.RaiseLoadStart(m_host.ref(), &frame);
}

void QtBrowserLoads::abandon(int errorCode)
{
    QtWebPage* page = m_host.page();
    if (!page || !m_awaitingResponse)
        return;
    const QtBrowserHost::Hold hold = m_host.hold();
    const QString url = page->requestedUrl().toString();
    // The stop is reported as a stopped load, which raises nothing, and as full progress, which
    // is no answer; the error is raised here.
    m_awaitingResponse = false;
    page->triggerAction(QWebEnginePage::Stop);
    const QtFrame frame(true, url);
    m_owner.RaiseLoadError(m_host.ref(), &frame, errorCode, QStringLiteral("ERR_TIMED_OUT"), url);
    m_owner.RaiseLoadEnd(m_host.ref(), &frame, 0);
}

void QtBrowserLoads::rendererEnded(QWebEnginePage::RenderProcessTerminationStatus status)
{
    // A renderer that ends with its page (the browser closing) is no fault.
    if (m_host.closing() || status == QWebEnginePage::NormalTerminationStatus)
        return;
    // Nobody waits for the answer of a dialog the dead renderer left open.
    if (QtWebPage* page = m_host.page())
        page->javaScriptDialogs().rendererGone();
    TCefTerminationStatus reported = TS_ABNORMAL_TERMINATION;
    if (status == QWebEnginePage::CrashedTerminationStatus)
        reported = TS_PROCESS_CRASHED;
    else if (status == QWebEnginePage::KilledTerminationStatus)
        reported = TS_PROCESS_WAS_KILLED;
    m_awaitingResponse = false;
    m_lostWithRenderer = true;
    m_owner.RaiseRenderProcessTerminated(m_host.ref(), reported);
}

void QtBrowserLoads::load(const QUrl& address)
{
    if (QtWebPage* page = m_host.page())
        page->load(address);
}

void QtBrowserLoads::reload()
{
    QtWebPage* page = m_host.page();
    if (!page)
        return;
    // A form's answer is loaded again with the form, and only once the user has said so.
    if (const QtFormResubmission* forms = QtFormResubmission::of(page); forms && forms->showsFormAnswer()) {
        page->triggerAction(QWebEnginePage::Reload);
        return;
    }
    const QUrl address = page->url().isEmpty() ? page->requestedUrl() : page->url();
    if (!address.isEmpty())
        page->load(address);
}

void QtBrowserLoads::trigger(QWebEnginePage::WebAction action)
{
    if (QtWebPage* page = m_host.page())
        page->triggerAction(action);
}

void QtBrowserLoads::showHtml(const QString& html)
{
    if (QtWebPage* page = m_host.page())
        page->setHtml(html);
}

QString QtBrowserLoads::address() const
{
    QtWebPage* page = m_host.page();
    if (!page)
        return QString();
    return (page->url().isEmpty() ? page->requestedUrl() : page->url()).toString();
}
