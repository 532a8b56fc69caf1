/*
 * Forwards a component's browser operations to the backend it owns, and stands in for that backend
 * until attach hands it over. Until then createBrowser can store one request, which attach later
 * replays or cancelCreation drops. Other calls made in that time do nothing or return an empty
 * string, except placeBar, which deletes the bar it was given.
 */
#include "engine/qt/qt_chromium_link.h"

#include "engine/qt/qt_engine.h"
#include "engine/tcefwindowparent.h"

#include <QWidget>

QtChromiumLink::QtChromiumLink(QtEngine& engine, TChromium& owner)
    : m_engine(engine)
    , m_owner(owner)
{
    // Registers a bare this pointer, which the destructor has to take back.
    m_engine.addLink(this);
}

QtChromiumLink::~QtChromiumLink()
{
    m_engine.removeLink(this);
    // The engine's side goes first, while the component it reports to is alive.
    m_backend.reset();
}

void QtChromiumLink::attach(std::unique_ptr<ChromiumBackend> backend)
{
    m_backend = std::move(backend);
    // Moving from an optional leaves it engaged, so the reset below is what really empties the
    // slot. Both come before createBrowser, so a call back into this link finds no stale request.
    const std::optional<BrowserRequest> waiting = std::move(m_waiting);
    m_waiting.reset();
    // A host that went meanwhile has no browser to show.
    if (m_backend && waiting && waiting->host)
        m_backend->createBrowser(waiting->host, waiting->address, waiting->preferences);
}

// Before attach, true means only that the request was stored; attach ignores the result of the
// later creation. A second request while one waits gets false and leaves the first in place.
bool QtChromiumLink::createBrowser(TCEFWindowParent* host, const QString& address, const QVariantMap& preferences)
{
    if (m_backend)
        return m_backend->createBrowser(host, address, preferences);
    // Under way once the engine starts; only one browser waits, and only while the start is due.
    if (!m_engine.startPending() || !host || m_waiting)
        return false;
    m_waiting = BrowserRequest { host, address, preferences };
    return true;
}

// Leaves a waiting request alone, so attach would still create that browser; cancelCreation is the
// call that withdraws it.
void QtChromiumLink::closeBrowser(bool force)
{
    if (m_backend)
        m_backend->closeBrowser(force);
}

// True only when a stored request was dropped. Once a backend is attached it returns false and
// changes nothing.
bool QtChromiumLink::cancelCreation()
{
    if (m_backend || !m_waiting)
        return false;
    m_waiting.reset();
    // The engine was to start for this browser; a client that is leaving does not start it.
    m_engine.cancelStart();
    return true;
}

void QtChromiumLink::navigate(int browserId, const QString& address)
{
    if (m_backend)
        m_backend->navigate(browserId, address);
}

QString QtChromiumLink::currentAddress() const
{
    return m_backend ? m_backend->currentAddress() : QString();
}

void QtChromiumLink::print()
{
    if (m_backend)
        m_backend->print();
}

// The finish event is raised by the backend, so a call before attach brings none.
void QtChromiumLink::printToPdf(const QString& path, const QString& title, const QString& url,
                                const TCefPdfPrintSettings& settings)
{
    if (m_backend)
        m_backend->printToPdf(path, title, url, settings);
}

void QtChromiumLink::setZoomLevel(int browserId, double level)
{
    if (m_backend)
        m_backend->setZoomLevel(browserId, level);
}

void QtChromiumLink::runBrowserCommand(int browserId, TCefBrowserCommand command)
{
    if (m_backend)
        m_backend->runBrowserCommand(browserId, command);
}

void QtChromiumLink::printBrowser(int browserId)
{
    if (m_backend)
        m_backend->printBrowser(browserId);
}

void QtChromiumLink::find(int browserId, const QString& text, bool forward, bool findNext)
{
    if (m_backend)
        m_backend->find(browserId, text, forward, findNext);
}

void QtChromiumLink::stopFinding(int browserId)
{
    if (m_backend)
        m_backend->stopFinding(browserId);
}

void QtChromiumLink::focusBrowser(int browserId)
{
    if (m_backend)
        m_backend->focusBrowser(browserId);
}

// The bar may be gone when this returns, so a caller must not rely on its pointer afterwards.
void QtChromiumLink::placeBar(int browserId, QWidget* bar, TCefBarPlace place)
{
    if (m_backend)
        m_backend->placeBar(browserId, bar, place);
    else
        delete bar;
}

void QtChromiumLink::dismissPageDialogs()
{
    if (m_backend)
        m_backend->dismissPageDialogs();
}

void QtChromiumLink::notifyMoved()
{
    if (m_backend)
        m_backend->notifyMoved();
}

void QtChromiumLink::reloadBrowser(int browserId)
{
    if (m_backend)
        m_backend->reloadBrowser(browserId);
}

void QtChromiumLink::showHtml(int browserId, const QString& html)
{
    if (m_backend)
        m_backend->showHtml(browserId, html);
}

QString QtChromiumLink::browserAddress(int browserId) const
{
    return m_backend ? m_backend->browserAddress(browserId) : QString();
}

void QtChromiumLink::abandonMainFrameLoad(int errorCode)
{
    if (m_backend)
        m_backend->abandonMainFrameLoad(errorCode);
}

void QtChromiumLink::settleHeldDownload(uint32_t downloadId, bool goOn)
{
    if (m_backend)
        m_backend->settleHeldDownload(downloadId, goOn);
}

void QtChromiumLink::setWindowIcon(TCefWindowHandle window, const QIcon& icon)
{
    if (m_backend)
        m_backend->setWindowIcon(window, icon);
}
