// The component's browsers: their making, their close, the requests of their pages, and the
// contract's operations carried to the browser's concern.
#include "engine/qt/qt_chromium.h"

#include "engine/qt/qt_print_job.h"

#include "engine/qt/qt_authentication.h"
#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_browser_keys.h"
#include "engine/qt/qt_browser_loads.h"
#include "engine/qt/qt_browser_printing.h"
#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_document_origin.h"
#include "engine/qt/qt_downloads.h"
#include "engine/qt/qt_form_resubmission.h"
#include "engine/qt/qt_page_access.h"
#include "engine/qt/qt_permissions.h"
#include "engine/qt/qt_request_interceptor.h"
#include "engine/qt/qt_web_engine.h"
#include "engine/qt/qt_web_page.h"
#include "engine/startup_marks.h"
#include "engine/tcefwindowparent.h"
#include "engine/tchromium.h"
#include "policies/external_links.h"
#include "policies/page_access.h"

#include <QThread>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include <utility>

namespace {
// A pop-up's window before the page asks for a size of its own.
constexpr int kPopupWidth = 1024;
constexpr int kPopupHeight = 768;
} // namespace

QtChromiumBackend::QtChromiumBackend(QtWebEngine& engine, TChromium& owner)
    : m_engine(engine)
    , m_owner(owner)
    , m_context(std::make_unique<QObject>())
{
    m_engine.addComponent(this);
    // One profile serves every component: each is asked about the downloads of its own pages.
    if (QtDownloads* downloads = m_engine.downloads())
        downloads->addClient(this);
}

QtChromiumBackend::~QtChromiumBackend()
{
    releaseEngineObjects();
    m_engine.removeComponent(this);
}

void QtChromiumBackend::releaseEngineObjects()
{
    m_printQueue.clear();
    const auto browsers = std::move(m_browsers);
    m_browsers.clear();
    // No loop of a dialog is left by now (the application's loop has returned): each host goes at
    // once, with its page and a pop-up's window.
    for (const QPointer<QtBrowserHost>& browser : browsers) {
        if (!browser)
            continue;
        QObject::disconnect(browser, nullptr, m_context.get(), nullptr);
        delete browser.data();
    }
    if (QtDownloads* downloads = m_engine.downloads())
        downloads->removeClient(this);
}

// ^Creation

bool QtChromiumBackend::createBrowser(TCEFWindowParent* host, const QString& address, const QVariantMap& preferences)
{
    if (!m_engine.contextReady() || !host || mainBrowser())
        return false;
    m_preferences = preferences;
    QtBrowserHost* browser = makeBrowser(false, host);
    // The load starts at once, so the network and the renderer's start overlap the view's first
    // paint; the browser is reported from the event loop, ahead of any of the load's own events,
    // which all come later from the same loop.
    browser->page()->load(QUrl(address));
    StartupMark("start page asked");
    reportCreated(browser->id());
    return true;
}

void QtChromiumBackend::reportCreated(int id)
{
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, id] {
            if (QtBrowserHost* created = find(id))
                m_owner.RaiseAfterCreated(created->ref());
        },
        Qt::QueuedConnection);
}

QtBrowserHost* QtChromiumBackend::makeBrowser(bool popup, QWidget* host)
{
    const int id = m_engine.nextBrowserId();
    auto* browser = new QtBrowserHost(id, popup, m_owner);
    auto* page = new QtWebPage(m_engine.profile(), [this](QWebEnginePage::WebWindowType) { return openPopup(); });
    page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // PDFs a page shows (inline, or a blob: in a pop-up) open in the engine's own viewer, which
    // needs plug-ins on; this engine has no plug-in but that viewer.
    page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    page->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    AnswerPermissionRequests(page);
    FollowPageAccess(page);
    QtFormResubmission::follow(page);
    QObject::connect(QtDocumentOrigin::follow(page), &QtDocumentOrigin::changed, m_context.get(),
                     [this, id](const QString& origin) {
                         if (QtBrowserHost* b = find(id))
                             m_owner.RaiseDocumentOriginChange(b->ref(), origin);
                     });
    QtAuthenticationHooks authentication;
    authentication.owner = [browser = QPointer<QtBrowserHost>(browser)]() -> QWidget* {
        return browser ? browser->window() : nullptr;
    };
    authentication.host = browser;
    // The question is the server's answer: the load is no longer waiting for one.
    authentication.asked = [browser = QPointer<QtBrowserHost>(browser)] {
        if (browser)
            browser->loads().responseArrived();
    };
    AnswerAuthenticationRequests(page, std::move(authentication));
    m_pagePreferences = ApplyPreferences(m_preferences, m_engine.profile(), page->settings());
    auto* interceptor = new QtRequestInterceptor(
        [this, id](QWebEngineUrlRequestInfo& info) { beforeResourceLoad(id, info); }, page);
    page->setUrlRequestInterceptor(interceptor);
    if (popup) {
        // Qt gives a pop-up's page the engine's new window once createWindow has returned, and
        // the hook set before is lost with the old one: it is set again from the event loop.
        const QPointer<QtRequestInterceptor> hook(interceptor);
        QMetaObject::invokeMethod(
            page,
            [page, hook] {
                page->setUrlRequestInterceptor(nullptr);
                page->setUrlRequestInterceptor(hook);
            },
            Qt::QueuedConnection);
    }

    QtBrowserWindow::Hooks hooks = browser->windowHooks();
    hooks.closeRequested = [this, id] { return popupWindowCloses(id); };
    auto* window = new QtBrowserWindow(page, std::move(hooks), popup ? nullptr : host);
    QtBrowserPrinting::Shared printing;
    printing.owner = &m_owner;
    printing.queue = &m_printQueue;
    printing.requests = m_engine.printRequests();
    printing.jobs = m_context.get();
    printing.fallbackWindow = [this]() -> QWidget* {
        QtBrowserHost* main = mainBrowser();
        return main && main->window() ? main->window()->window() : nullptr;
    };
    browser->adopt(page, window, std::move(printing));
    // The host's end (the close carried out, or the host control freeing the main browser's
    // window) completes the browser's close.
    QObject::connect(browser, &QtBrowserHost::ended, m_context.get(), [this](int ended) { hostEnded(ended); });
    QObject::connect(page, &QWebEnginePage::windowCloseRequested, m_context.get(), [this, id] { pageRequestsClose(id); });
    if (popup) {
        // The page asks for the size of its content and, when it names one, the window's position
        // (the frame's, so the title bar stays reachable), within the available area of its screen.
        QObject::connect(page, &QWebEnginePage::geometryChangeRequested, window,
                         [window](const QRect& geometry) { window->applyPageGeometry(geometry); });
        window->resize(kPopupWidth, kPopupHeight);
        // Shown from the event loop: the page's first request follows the window's making at once,
        // and applied before the window is mapped it has the window manager put the frame there.
        // A timer of 1 ms: after the page's preparation as a new window has taken effect.
        QTimer::singleShot(1, Qt::PreciseTimer, window, [window] { window->show(); });
    } else {
        window->setGeometry(host->rect());
        window->show();
    }

    m_browsers.emplace_back(browser);
    return browser;
}

QWebEnginePage* QtChromiumBackend::openPopup()
{
    // Beyond the limit the engine gets no page: the window is not made.
    if (!m_engine.contextReady() || !MayOpenPopup(openPopupCount()))
        return nullptr;
    QtBrowserHost* popup = makeBrowser(true, nullptr);
    reportCreated(popup->id());
    SetOpenPopupCount(openPopupCount());
    return popup->page();
}

int QtChromiumBackend::openPopupCount() const
{
    return int(std::count_if(m_browsers.begin(), m_browsers.end(),
                             [](const QPointer<QtBrowserHost>& b) { return b && b->popup() && !b->closing(); }));
}

QtBrowserHost* QtChromiumBackend::find(int id) const
{
    for (const auto& browser : m_browsers) {
        if (browser && browser->id() == id)
            return browser.data();
    }
    return nullptr;
}

QtBrowserHost* QtChromiumBackend::findPage(const QWebEnginePage* page) const
{
    for (const auto& browser : m_browsers) {
        if (browser && page && browser->page() == page)
            return browser.data();
    }
    return nullptr;
}

QtBrowserHost* QtChromiumBackend::mainBrowser() const
{
    for (const auto& browser : m_browsers) {
        if (browser && !browser->popup())
            return browser.data();
    }
    return nullptr;
}

// ^Life span

void QtChromiumBackend::closeBrowser(bool force)
{
    QtBrowserHost* browser = mainBrowser();
    if (!browser || browser->closing())
        return;
    if (force) {
        carryOutClose(*browser, m_owner.RaiseClose(browser->ref()));
        return;
    }
    // The page runs its beforeunload handlers; if it agrees, windowCloseRequested follows.
    if (browser->page())
        browser->page()->triggerAction(QWebEnginePage::RequestClose);
}

void QtChromiumBackend::pageRequestsClose(int id)
{
    QtBrowserHost* browser = find(id);
    if (!browser || browser->closing())
        return;
    if (browser->printing().closeAfterPrint([this, id] { pageRequestsClose(id); }))
        return;
    carryOutClose(*browser, m_owner.RaiseClose(browser->ref()));
}

bool QtChromiumBackend::popupWindowCloses(int id)
{
    QtBrowserHost* browser = find(id);
    if (!browser || !browser->popup())
        return true;
    if (browser->closing())
        return true;
    const TCefCloseBrowserAction action = m_owner.RaiseClose(browser->ref());
    if (action == cbaCancel)
        return false;
    browser->markClosing();
    SetOpenPopupCount(openPopupCount());
    if (action == cbaClose)
        browser->end();
    // cbaDelay: the application destroys the window itself; it stays until then.
    return action == cbaClose;
}

void QtChromiumBackend::carryOutClose(QtBrowserHost& browser, TCefCloseBrowserAction action)
{
    // With the main browser the client goes: no page asks for a login any more.
    if (action != cbaCancel && !browser.popup())
        StopLoginBoxes();
    switch (action) {
    case cbaCancel:
        break;
    case cbaDelay:
        // The application destroys the host control (or the pop-up's window); its destruction
        // ends the host. A dialog the page has open goes now, and no new one opens.
        browser.markClosing();
        browser.dismissDialogs();
        if (browser.page())
            browser.page()->javaScriptDialogs().browserClosing();
        break;
    case cbaClose:
        if (browser.popup()) {
            browser.end();
            SetOpenPopupCount(openPopupCount());
        } else if (browser.window() && browser.window()->window()) {
            browser.markClosing();
            browser.dismissDialogs();
            browser.window()->window()->close();
        }
        break;
    }
}

void QtChromiumBackend::hostEnded(int id)
{
    // From the event loop, with nothing of the browser on the stack.
    const auto it = std::find_if(m_browsers.begin(), m_browsers.end(),
                                 [id](const QPointer<QtBrowserHost>& b) { return b && b->id() == id; });
    if (it == m_browsers.end())
        return;
    QtBrowserHost* browser = *it;
    m_browsers.erase(it);
    SetOpenPopupCount(openPopupCount());
    m_owner.RaiseBeforeClose(browser->ref());
}

// ^Bars and dialogs

void QtChromiumBackend::placeBar(int browserId, QWidget* bar, TCefBarPlace place)
{
    QtBrowserHost* browser = find(browserId);
    if (!browser || !browser->window()) {
        delete bar;
        return;
    }
    browser->window()->addBar(bar, place == bpOverPageTopRight);
}

void QtChromiumBackend::dismissPageDialogs()
{
    DismissLoginBoxes();
    for (const auto& browser : m_browsers) {
        if (browser)
            browser->dismissDialogs();
    }
}

// ^Resources

void QtChromiumBackend::beforeResourceLoad(int id, QWebEngineUrlRequestInfo& info)
{
    QtBrowserHost* browser = find(id);
    if (!browser)
        return;
    // The client's own resources are the client's: no page loads them (an image, a script).
    if (IsClientResourceScheme(SchemeOfAddress(info.requestUrl().scheme().toStdString() + ":"))) {
        info.block(true);
        return;
    }
    browser->printing().passRequest(info);
    NotePageRequest(browser->page(), info);
    if (QtFormResubmission* forms = QtFormResubmission::of(browser->page()))
        forms->noteRequest(info);
    if (m_pagePreferences.doNotTrack)
        info.setHttpHeader(QByteArrayLiteral("DNT"), QByteArrayLiteral("1"));
    const bool mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    const QtFrame frame(mainFrame, (mainFrame ? info.requestUrl() : info.firstPartyUrl()).toString());
    const QtRequest request(info.requestUrl().toString(), QString::fromLatin1(info.requestMethod()));
    QtRequestCallback callback;
    const TCefReturnValue result = m_owner.RaiseBeforeResourceLoad(browser->ref(), &frame, &request, &callback);
    // Qt cannot hold a request for a later answer: an asynchronous answer counts only when the
    // handler gave it before returning. Qt also gives no hook for responses, so
    // RaiseResourceResponse has no caller on this engine.
    if (result == RV_CANCEL || (result == RV_CONTINUE_ASYNC && callback.answer == false))
        info.block(true);
}

// ^Window

void QtChromiumBackend::notifyMoved()
{
    // The engine's windows are child widgets here: they move with the window by themselves.
}

void QtChromiumBackend::setWindowIcon(TCefWindowHandle window, const QIcon& icon)
{
    for (const auto& browser : m_browsers) {
        if (browser && browser->popup() && browser->ref()->get_window_handle() == window && browser->window())
            browser->window()->setWindowIcon(icon);
    }
}

// ^Forwarded to the browser's concerns

void QtChromiumBackend::postToLoads(int browserId, std::function<void(QtBrowserLoads&)> task)
{
    // Posted: asked for from any thread, and from inside the engine's own signals (the load-error
    // handler, the renderer's end), where the engine takes no new load.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, browserId, task = std::move(task)] {
            QtBrowserHost* browser = find(browserId);
            if (browser && !browser->closing() && browser->page())
                task(browser->loads());
        },
        Qt::QueuedConnection);
}

void QtChromiumBackend::navigate(int browserId, const QString& address)
{
    if (!address.isEmpty())
        postToLoads(browserId, [address](QtBrowserLoads& loads) { loads.load(QUrl(address)); });
}

QString QtChromiumBackend::currentAddress() const
{
    QtBrowserHost* browser = mainBrowser();
    return browser && browser->page() ? browser->page()->url().toString() : QString();
}

void QtChromiumBackend::abandonMainFrameLoad(int errorCode)
{
    if (QtBrowserHost* browser = mainBrowser())
        browser->loads().abandon(errorCode);
}

void QtChromiumBackend::reloadBrowser(int browserId)
{
    postToLoads(browserId, [](QtBrowserLoads& loads) { loads.reload(); });
}

void QtChromiumBackend::showHtml(int browserId, const QString& html)
{
    postToLoads(browserId, [html](QtBrowserLoads& loads) { loads.showHtml(html); });
}

QString QtChromiumBackend::browserAddress(int browserId) const
{
    QtBrowserHost* browser = find(browserId);
    return browser ? browser->loads().address() : QString();
}

void QtChromiumBackend::runBrowserCommand(int browserId, TCefBrowserCommand command)
{
    QWebEnginePage::WebAction action = QWebEnginePage::Reload;
    switch (command) {
    case bcGoBack: action = QWebEnginePage::Back; break;
    case bcGoForward: action = QWebEnginePage::Forward; break;
    case bcReload: action = QWebEnginePage::Reload; break;
    case bcReloadIgnoreCache: action = QWebEnginePage::ReloadAndBypassCache; break;
    }
    postToLoads(browserId, [action](QtBrowserLoads& loads) { loads.trigger(action); });
}

void QtChromiumBackend::setZoomLevel(int browserId, double level)
{
    if (QtBrowserHost* browser = find(browserId))
        browser->keys().setZoomLevel(level);
}

void QtChromiumBackend::find(int browserId, const QString& text, bool forward, bool /*findNext*/)
{
    if (QtBrowserHost* browser = find(browserId))
        browser->keys().find(text, forward);
}

void QtChromiumBackend::stopFinding(int browserId)
{
    if (QtBrowserHost* browser = find(browserId))
        browser->keys().stopFinding();
}

void QtChromiumBackend::focusBrowser(int browserId)
{
    if (QtBrowserHost* browser = find(browserId))
        browser->keys().focus();
}

void QtChromiumBackend::print()
{
    // The menu's Print always asks, so the user can choose another printer or a file.
    if (QtBrowserHost* browser = mainBrowser())
        browser->printing().print(QtPrintJob::Flow::Dialog);
}

void QtChromiumBackend::printBrowser(int browserId)
{
    // The print key.
    if (QtBrowserHost* browser = find(browserId))
        browser->printing().print(UsersPrintFlow());
}

void QtChromiumBackend::printToPdf(const QString& path, const QString& /*title*/, const QString& /*url*/,
                                   const TCefPdfPrintSettings& settings)
{
    if (QtBrowserHost* browser = mainBrowser())
        browser->printing().printToPdf(path, settings);
    else
        m_owner.RaisePdfPrintFinished(false);
}

void QtChromiumBackend::settleHeldDownload(uint32_t downloadId, bool goOn)
{
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, downloadId, goOn] {
            if (QtDownloads* downloads = m_engine.downloads())
                downloads->settleHeld(downloadId, goOn);
        },
        Qt::QueuedConnection);
}

void QtChromiumBackend::forgetDownload(uint32_t downloadId)
{
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, downloadId] {
            if (QtDownloads* downloads = m_engine.downloads())
                downloads->forget(downloadId);
        },
        Qt::QueuedConnection);
}

// ^QtDownloadClient

QtDownloadClient::Origin QtChromiumBackend::downloadOrigin(const QWebEnginePage* page, const QUrl& downloadUrl) const
{
    Origin origin;
    QtBrowserHost* browser = findPage(page);
    if (!browser)
        return origin; // another component's page
    origin.owner = &m_owner;
    origin.browserId = browser->id();
    // Every pop-up of the component was opened by the main browser's page (or by a pop-up of it):
    // its downloads (an export opened in a new window) are the main browser's.
    origin.browser = browser->ref();
    QtBrowserHost* main = mainBrowser();
    if (browser->popup() && main && !main->closing())
        origin.browser = main->ref();
    // The site of the document shown, once the page has told it: a blank page, a written one and
    // a pop-up opened straight onto the download have the origin of the page that made them.
    if (const QtDocumentOrigin* document = QtDocumentOrigin::of(browser->page());
        document && !document->origin().isEmpty()) {
        origin.pageUrl = document->origin();
        return origin;
    }
    // Until then, a pop-up opened straight onto the download has shown nothing of its own: the
    // page that opened it started the download. Every pop-up was opened by the main browser's page
    // or by one of its pop-ups, which have shown something.
    const QUrl shown = browser->page() ? browser->page()->url() : QUrl();
    const bool nothingShown = shown.isEmpty() || shown.host().isEmpty() || shown == downloadUrl;
    if (browser->popup() && nothingShown && main && main->page())
        origin.pageUrl = main->page()->url().toString(QUrl::FullyEncoded);
    else
        origin.pageUrl = shown.toString(QUrl::FullyEncoded);
    return origin;
}

void QtChromiumBackend::downloadAccepted(int browserId, const QUrl& downloadUrl)
{
    // A pop-up opened straight onto a download shows nothing and never will: it goes, as in a
    // browser. The download lives on in the profile.
    QtBrowserHost* browser = find(browserId);
    if (!browser || !browser->popup() || !browser->page() || !browser->window())
        return;
    // Its address is the download's, never a document's: nothing was shown in it.
    const QUrl shown = browser->page()->url();
    const bool nothingShown = shown.isEmpty() || shown == QUrl(QStringLiteral("about:blank")) || shown == downloadUrl;
    if (nothingShown && browser->page()->requestedUrl() == downloadUrl && !browser->page()->history()->canGoBack())
        QMetaObject::invokeMethod(browser->window(), &QWidget::close, Qt::QueuedConnection);
}

bool QtChromiumBackend::raiseUnshownNotification(const QUrl& origin, const QString& title, const QString& body)
{
    QtBrowserHost* target = mainBrowser();
    for (const QPointer<QtBrowserHost>& browser : m_browsers) {
        const QUrl shown = browser && browser->page() ? browser->page()->url() : QUrl();
        if (shown.scheme() == origin.scheme() && shown.host() == origin.host() && shown.port() == origin.port()) {
            target = browser;
            break;
        }
    }
    if (!target)
        return false;
    m_owner.RaisePageNotification(target->ref(), title, body);
    return true;
}
