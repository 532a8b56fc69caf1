// The main frame's loads and the renderer's end, as the component's load events.
#include "engine/qt/qt_chromium.h"

#include "engine/qt/qt_authentication.h"
#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_web_page.h"
#include "engine/tchromium.h"

#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>

// ^Loads

void QtChromiumBackend::navigate(int browserId, const QString& address)
{
    if (address.isEmpty())
        return;
    // Always posted: the load-error handler asks from inside the engine's load signal.
    postToPage(browserId, [address](QWebEnginePage& page) { page.load(QUrl(address)); });
}

QString QtChromiumBackend::currentAddress() const
{
    QtBrowserHost* browser = mainBrowser();
    return browser && browser->page() ? browser->page()->url().toString() : QString();
}

void QtChromiumBackend::loadingChanged(int id, const QWebEngineLoadingInfo& info)
{
    QtBrowserHost* browser = find(id);
    if (!browser)
        return;
    const auto status = info.status();
    const bool started = status == QWebEngineLoadingInfo::LoadStartedStatus;
    browser->awaitingResponse = started;
    if (started)
        browser->loadLostWithRenderer = false;

    m_owner.RaiseLoadingStateChange(browser->ref(), started, browser->page() && browser->page()->history()->canGoBack(),
                                    browser->page() && browser->page()->history()->canGoForward());
    browser = find(id);
    if (!browser || started)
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
        } else if (browser->loadLostWithRenderer) {
            // The load ended with its renderer: that death is reported (and answered) once, as
            // the renderer's end, never again as a host that failed to answer.
            httpStatusCode = 0;
        } else {
            httpStatusCode = 0;
            m_owner.RaiseLoadError(browser->ref(), &frame, info.errorCode(), info.errorString(), url);
            // The handler may have closed the browser.
            browser = find(id);
            if (!browser)
                return;
        }
    }
    m_owner.RaiseLoadEnd(browser->ref(), &frame, httpStatusCode);
}

void QtChromiumBackend::responseArrived(int id)
{
    QtBrowserHost* browser = find(id);
    if (!browser || !browser->awaitingResponse || !browser->page())
        return;
    browser->awaitingResponse = false;
    // A new document: its dialogs start afresh.
    browser->page()->javaScriptDialogs().pageNavigated();
    const QtFrame frame(true, browser->page()->url().toString());
    m_owner.RaiseLoadStart(browser->ref(), &frame);
}

void QtChromiumBackend::abandonMainFrameLoad(int errorCode)
{
    QtBrowserHost* browser = mainBrowser();
    if (!browser || !browser->page() || !browser->awaitingResponse)
        return;
    const int id = browser->id();
    const QString url = browser->page()->requestedUrl().toString();
    // The stop is reported as a stopped load, which raises nothing, and as full progress, which
    // is no answer; the error is raised here.
    browser->awaitingResponse = false;
    browser->page()->triggerAction(QWebEnginePage::Stop);
    browser = find(id);
    if (!browser)
        return;
    const QtFrame frame(true, url);
    m_owner.RaiseLoadError(browser->ref(), &frame, errorCode, QStringLiteral("ERR_TIMED_OUT"), url);
    if ((browser = find(id)))
        m_owner.RaiseLoadEnd(browser->ref(), &frame, 0);
}

// ^Renderer

void QtChromiumBackend::renderProcessTerminated(int id, int status)
{
    QtBrowserHost* browser = find(id);
    // Whatever the engine was making of the page for its print never comes.
    if (browser && browser->printJob)
        browser->printJob->rendererGone();
    // A renderer that ends with its page (the browser closing) is no fault.
    if (!browser || browser->closing() || status == QWebEnginePage::NormalTerminationStatus)
        return;
    // Nobody waits for the answer of a dialog the dead renderer left open.
    if (browser->page())
        browser->page()->javaScriptDialogs().rendererGone();
    TCefTerminationStatus reported = TS_ABNORMAL_TERMINATION;
    if (status == QWebEnginePage::CrashedTerminationStatus)
        reported = TS_PROCESS_CRASHED;
    else if (status == QWebEnginePage::KilledTerminationStatus)
        reported = TS_PROCESS_WAS_KILLED;
    browser->awaitingResponse = false;
    browser->loadLostWithRenderer = true;
    m_owner.RaiseRenderProcessTerminated(browser->ref(), reported);
}

void QtChromiumBackend::postToPage(int id, std::function<void(QWebEnginePage&)> task)
{
    // Posted: the engine does not support a new load from inside its renderer-termination signal.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, id, task = std::move(task)] {
            QtBrowserHost* browser = find(id);
            if (browser && !browser->closing() && browser->page())
                task(*browser->page());
        },
        Qt::QueuedConnection);
}

void QtChromiumBackend::reloadBrowser(int browserId)
{
    postToPage(browserId, [](QWebEnginePage& page) {
        const QUrl address = page.url().isEmpty() ? page.requestedUrl() : page.url();
        if (!address.isEmpty())
            page.load(address);
    });
}

void QtChromiumBackend::showHtml(int browserId, const QString& html)
{
    postToPage(browserId, [html](QWebEnginePage& page) { page.setHtml(html); });
}

QString QtChromiumBackend::browserAddress(int browserId) const
{
    QtBrowserHost* browser = find(browserId);
    if (!browser || !browser->page())
        return QString();
    return (browser->page()->url().isEmpty() ? browser->page()->requestedUrl() : browser->page()->url()).toString();
}
