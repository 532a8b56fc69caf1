// The component's browsers: their creation, life span and close, and what each page asks of
// the component that no other file takes (bars, dialogs, the context menu, its requests).
#include "engine/qt/qt_chromium.h"

#include "engine/qt/qt_authentication.h"
#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_document_origin.h"
#include "engine/qt/qt_form_resubmission.h"
#include "engine/qt/qt_page_access.h"
#include "engine/qt/qt_permissions.h"
#include "engine/qt/qt_print_request.h"
#include "engine/qt/qt_request_interceptor.h"
#include "engine/qt/qt_web_engine.h"
#include "engine/qt/qt_web_page.h"
#include "engine/startup_marks.h"
#include "engine/tcefwindowparent.h"
#include "engine/tchromium.h"
#include "policies/page_access.h"

#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include <cstring>
#include <utility>

namespace {
// A pop-up's window before the page asks for a size of its own.
constexpr int kPopupWidth = 1024;
constexpr int kPopupHeight = 768;

// Whether the title is the one Chromium shows for a page that has none: the address without
// "http://" and user information, escapes undone, a bare host's trailing slash left out.
bool IsAddressStandIn(const QString& title, const QUrl& url)
{
    if (title.isEmpty() || url.isEmpty())
        return false;
    const auto plain = [](const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); };
    QString address = url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
    if (url.scheme() == QStringLiteral("http"))
        address.remove(0, int(std::strlen("http://")));
    if (plain(title) == plain(address))
        return true;
    return address.endsWith(QLatin1Char('/')) && url.path() == QStringLiteral("/") && !url.hasQuery()
        && !url.hasFragment() && plain(title) == plain(address.chopped(1));
}
} // namespace

QtChromiumBackend::QtChromiumBackend(QtWebEngine& engine, TChromium& owner)
    : m_engine(engine)
    , m_owner(owner)
    , m_context(std::make_unique<QObject>())
{
    m_clock.start();
    m_engine.addComponent(this);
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
        forgetPage(*browser);
        QObject::disconnect(browser, nullptr, m_context.get(), nullptr);
        delete browser.data();
    }
    if (QWebEngineProfile* profile = m_engine.profile())
        QObject::disconnect(profile, nullptr, m_context.get(), nullptr);
}

// ^Creation

bool QtChromiumBackend::createBrowser(TCEFWindowParent* host, const QString& address, const QVariantMap& preferences)
{
    if (!m_engine.contextReady() || !host || mainBrowser())
        return false;
    m_preferences = preferences;
    // One profile serves every component: each takes the downloads of its own pages.
    QObject::disconnect(m_engine.profile(), &QWebEngineProfile::downloadRequested, m_context.get(), nullptr);
    QObject::connect(m_engine.profile(), &QWebEngineProfile::downloadRequested, m_context.get(),
                     [this](QWebEngineDownloadRequest* download) { downloadRequested(download); });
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
    auto* browser = new QtBrowserHost(id, popup);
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
    authentication.owner = [this, id]() -> QWidget* {
        QtBrowserHost* b = find(id);
        return b ? b->window() : nullptr;
    };
    authentication.host = browser;
    // The question is the server's answer: the load is no longer waiting for one.
    authentication.asked = [this, id] { responseArrived(id); };
    AnswerAuthenticationRequests(page, std::move(authentication));
    if (QtPrintRequests* requests = m_engine.printRequests()) {
        browser->printKey = requests->addPage(page, [this, id](const QtPrintRequest& request, std::function<void()> done) {
            pagePrintRequested(id, request, std::move(done));
        });
    }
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

    QtBrowserWindow::Hooks hooks;
    hooks.preKey = [this, id](QKeyEvent* event) { return preKey(id, event); };
    hooks.unhandledKey = [this, id](QKeyEvent* event) { return unhandledKey(id, event); };
    hooks.zoomWheel = [this, id] { zoomWheel(id); };
    hooks.closeRequested = [this, id] { return popupWindowCloses(id); };
    hooks.contextMenu = [this, id](QMenu* menu, const QPoint& position) { contextMenu(id, menu, position); };
    auto* window = new QtBrowserWindow(page, std::move(hooks), popup ? nullptr : host);
    browser->adopt(page, window);
    // The host's end (the close carried out, or the host control freeing the main browser's
    // window) completes the browser's close.
    QObject::connect(browser, &QtBrowserHost::ended, m_context.get(), [this](int ended) { hostEnded(ended); });

    QObject* context = m_context.get();
    QObject::connect(page, &QWebEnginePage::loadingChanged, context,
                     [this, id](const QWebEngineLoadingInfo& info) { loadingChanged(id, info); });
    // Qt tells no response apart; the address changes (or the progress moves) when the answer
    // has come and the document is committed.
    QObject::connect(page, &QWebEnginePage::urlChanged, context, [this, id] { responseArrived(id); });
    QObject::connect(page, &QWebEnginePage::urlChanged, context, [this, id](const QUrl& url) {
        // Fully encoded: a host in punycode, as it is resolved, not as it may be made to look.
        if (QtBrowserHost* b = find(id)) {
            const QString address = url.toString(QUrl::FullyEncoded);
            const QtFrame frame(true, address);
            m_owner.RaiseAddressChange(b->ref(), &frame, address);
        }
    });
    QObject::connect(page, &QWebEnginePage::loadProgress, context, [this, id](int progress) {
        if (progress > 0)
            responseArrived(id);
    });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, context,
                     [this, id](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                         renderProcessTerminated(id, status);
                     });
    QObject::connect(page, &QWebEnginePage::titleChanged, context, [this, id](const QString& title) {
        QtBrowserHost* b = find(id);
        if (!b)
            return;
        // A pop-up's window is the engine's own and shows its page's title; the shell titles its own.
        if (b->popup() && b->window())
            b->window()->setWindowTitle(title);
        // Qt gives a page without a title of its own its address as the title; the engine reports
        // the page's own title, and so an empty one.
        const bool standIn = b->page() && IsAddressStandIn(title, b->page()->url());
        m_owner.RaiseTitleChange(b->ref(), standIn ? QString() : title);
    });
    QObject::connect(page, &QWebEnginePage::fullScreenRequested, context,
                     [this, id](QWebEngineFullScreenRequest request) { fullScreenRequested(id, std::move(request)); });
    QObject::connect(page, &QWebEnginePage::windowCloseRequested, context, [this, id] { pageRequestsClose(id); });
    // Print requests the page's own window.print() does not make (the PDF viewer's button, a frame
    // that had no scripts yet) come from Qt once the page has gone on: the page is printed.
    QObject::connect(page, &QWebEnginePage::printRequested, context,
                     [this, id] { pagePrintRequested(id, QtPrintRequest(), nullptr); });
    QObject::connect(page, &QWebEnginePage::certificateError, context,
                     [this, id](const QWebEngineCertificateError& error) {
                         QWebEngineCertificateError answer = error;
                         QtBrowserHost* b = find(id);
                         if (!b) {
                             answer.rejectCertificate();
                             return;
                         }
                         QtSslInfo sslInfo(error.type());
                         QtRequestCallback callback;
                         const bool result = m_owner.RaiseCertificateError(b->ref(), error.type(), error.url().toString(),
                                                                           &sslInfo, &callback);
                         if (callback.answer.value_or(result))
                             answer.acceptCertificate();
                         else
                             answer.rejectCertificate();
                     });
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
    // A page that prints and closes itself (a receipt pop-up) closes once its print is over, as
    // its print() would have returned only then in a browser.
    if (browser->printJob) {
        browser->closeAfterPrint = true;
        return;
    }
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
    forgetPage(*browser);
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

// ^Context menu

void QtChromiumBackend::contextMenu(int id, QMenu* menu, const QPoint& position)
{
    QtBrowserHost* browser = find(id);
    if (!browser)
        return;
    QtMenuModel model(menu);
    const QtContextMenuParams params(position.x(), position.y());
    const QtFrame frame(true, browser->page() ? browser->page()->url().toString() : QString());
    m_owner.RaiseBeforeContextMenu(browser->ref(), &frame, &params, &model);
}

// ^Resources

void QtChromiumBackend::beforeResourceLoad(int id, QWebEngineUrlRequestInfo& info)
{
    QtBrowserHost* browser = find(id);
    if (!browser)
        return;
    if (QtPrintRequests* requests = m_engine.printRequests())
        requests->passRequest(browser->printKey, info);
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

void QtChromiumBackend::setZoomLevel(int browserId, double level)
{
    QtBrowserHost* browser = find(browserId);
    if (!browser || !browser->page())
        return;
    browser->zoomFactor = std::pow(1.2, level);
    browser->page()->setZoomFactor(browser->zoomFactor);
}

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
