#include "engine/qt/qt_chromium.h"

#include "engine/key_codes.h"
#include "engine/qt/qt_authentication.h"
#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_clipboard.h"
#include "engine/qt/qt_permissions.h"
#include "engine/qt/qt_print_request.h"
#include "engine/qt/qt_request_interceptor.h"
#include "engine/qt/qt_web_engine.h"
#include "engine/qt/qt_web_page.h"
#include "engine/tcefwindowparent.h"
#include "engine/tchromium.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QThread>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include <cmath>
#include <cstring>

namespace {
// A pop-up's window before the page asks for a size of its own.
constexpr int kPopupWidth = 1024;
constexpr int kPopupHeight = 768;
// The margin Chromium gives a PDF when the settings leave it to the engine, in millimetres.
constexpr double kDefaultPdfMarginMm = 10.0;

TCefKeyEvent keyEventFor(const QKeyEvent& event, const TMsg& msg)
{
    TCefKeyEvent key;
    key.kind = event.type() == QEvent::KeyPress ? KEYEVENT_KEYDOWN : KEYEVENT_KEYUP;
    key.modifiers = EventFlagsFor(event.modifiers());
    key.windows_key_code = WindowsKeyCode(event.key());
    key.native_key_code = static_cast<int>(event.nativeScanCode());
    key.is_system_key = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP;
    const QString text = event.text();
    key.character = text.isEmpty() ? 0 : text.at(0).unicode();
    key.unmodified_character = key.character;
    return key;
}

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

QPageLayout pageLayoutFor(const TCefPdfPrintSettings& settings)
{
    // Sizes come in micrometres, custom margins in millimetres; zero leaves them to the engine.
    const QPageSize size = settings.page_width > 0 && settings.page_height > 0
        ? QPageSize(QSizeF(settings.page_width / 1000.0, settings.page_height / 1000.0), QPageSize::Millimeter)
        : QPageSize(QPageSize::A4);
    QMarginsF margins(kDefaultPdfMarginMm, kDefaultPdfMarginMm, kDefaultPdfMarginMm, kDefaultPdfMarginMm);
    if (settings.margin_type == 1) // none
        margins = QMarginsF();
    else if (settings.margin_type == 3) // custom
        margins = QMarginsF(settings.margin_left, settings.margin_top, settings.margin_right, settings.margin_bottom);
    return QPageLayout(size, settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins,
                       QPageLayout::Millimeter);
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
    for (const auto& browser : browsers) {
        forgetPage(*browser);
        QObject::disconnect(browser->windowGone);
        if (browser->popup)
            delete browser->window;
        delete browser->page;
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
    Browser* browser = makeBrowser(false, host);
    // The load starts at once, so the network and the renderer's start overlap the view's first
    // paint; the browser is reported from the event loop, ahead of any of the load's own events,
    // which all come later from the same loop.
    browser->page->load(QUrl(address));
    reportCreated(browser->id);
    return true;
}

void QtChromiumBackend::reportCreated(int id)
{
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, id] {
            if (Browser* created = find(id))
                m_owner.RaiseAfterCreated(created->ref);
        },
        Qt::QueuedConnection);
}

QtChromiumBackend::Browser* QtChromiumBackend::makeBrowser(bool popup, QWidget* host)
{
    auto browser = std::make_unique<Browser>();
    const int id = m_engine.nextBrowserId();
    browser->id = id;
    browser->popup = popup;
    auto* page = new QtWebPage(m_engine.profile(), [this](QWebEnginePage::WebWindowType) { return openPopup(); });
    browser->page = page;
    page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    AnswerPermissionRequests(page);
    FollowClipboardAccess(page);
    QtAuthenticationHooks authentication;
    authentication.owner = [this, id]() -> QWidget* {
        Browser* b = find(id);
        return b ? b->window.data() : nullptr;
    };
    // The question is the server's answer: the load is no longer waiting for one.
    authentication.asked = [this, id] { responseArrived(id); };
    AnswerAuthenticationRequests(page, std::move(authentication));
    if (QtPrintRequests* requests = m_engine.printRequests()) {
        browser->printKey = requests->addPage(
            page, [this, id](const std::function<void()>& done) { pagePrintRequested(id, done); });
    }
    m_pagePreferences = ApplyPreferences(m_preferences, m_engine.profile(), page->settings());
    page->setUrlRequestInterceptor(new QtRequestInterceptor(
        [this, id](QWebEngineUrlRequestInfo& info) { beforeResourceLoad(id, info); }, page));

    QtBrowserWindow::Hooks hooks;
    hooks.preKey = [this, id](QKeyEvent* event) { return preKey(id, event); };
    hooks.unhandledKey = [this, id](QKeyEvent* event) { return unhandledKey(id, event); };
    hooks.zoomWheel = [this, id] { zoomWheel(id); };
    hooks.closeRequested = [this, id] { return popupWindowCloses(id); };
    hooks.contextMenu = [this, id](QMenu* menu, const QPoint& position) { contextMenu(id, menu, position); };
    auto* window = new QtBrowserWindow(page, std::move(hooks), popup ? nullptr : host);
    browser->window = window;
    browser->ref = std::make_shared<QtBrowser>(id, popup, reinterpret_cast<TCefWindowHandle>(window));
    // Destroying the browser's window (the host control freeing its child, or a pop-up's window
    // going) completes the browser's close.
    browser->windowGone = QObject::connect(window, &QObject::destroyed, m_context.get(),
                                           [this, id] { windowDestroyed(id); });

    QObject* context = m_context.get();
    QObject::connect(page, &QWebEnginePage::loadingChanged, context,
                     [this, id](const QWebEngineLoadingInfo& info) { loadingChanged(id, info); });
    // Qt tells no response apart; the address changes (or the progress moves) when the answer
    // has come and the document is committed.
    QObject::connect(page, &QWebEnginePage::urlChanged, context, [this, id] { responseArrived(id); });
    QObject::connect(page, &QWebEnginePage::urlChanged, context, [this, id](const QUrl& url) {
        // Fully encoded: a host in punycode, as it is resolved, not as it may be made to look.
        if (Browser* b = find(id)) {
            const QString address = url.toString(QUrl::FullyEncoded);
            const QtFrame frame(true, address);
            m_owner.RaiseAddressChange(b->ref, &frame, address);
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
        Browser* b = find(id);
        if (!b)
            return;
        // A pop-up's window is the engine's own and shows its page's title; the shell titles its own.
        if (b->popup && b->window)
            b->window->setWindowTitle(title);
        // Qt gives a page without a title of its own its address as the title; the engine reports
        // the page's own title, and so an empty one.
        const bool standIn = b->page && IsAddressStandIn(title, b->page->url());
        m_owner.RaiseTitleChange(b->ref, standIn ? QString() : title);
    });
    QObject::connect(page, &QWebEnginePage::fullScreenRequested, context,
                     [this, id](QWebEngineFullScreenRequest request) {
                         Browser* b = find(id);
                         if (!b)
                             return;
                         request.accept();
                         b->fullScreen = request.toggleOn();
                         m_owner.RaiseFullScreenModeChange(b->ref, request.toggleOn());
                     });
    QObject::connect(page, &QWebEnginePage::windowCloseRequested, context, [this, id] { pageRequestsClose(id); });
    // Print requests the page's own window.print() does not make (a frame's, the PDF viewer's
    // button) come from Qt once the page has gone on.
    QObject::connect(page, &QWebEnginePage::printRequested, context, [this, id] { pagePrintRequested(id, nullptr); });
    QObject::connect(page, &QWebEnginePage::certificateError, context,
                     [this, id](const QWebEngineCertificateError& error) {
                         QWebEngineCertificateError answer = error;
                         Browser* b = find(id);
                         if (!b) {
                             answer.rejectCertificate();
                             return;
                         }
                         QtSslInfo sslInfo(error.type());
                         QtRequestCallback callback;
                         const bool result = m_owner.RaiseCertificateError(b->ref, error.type(), error.url().toString(),
                                                                           &sslInfo, &callback);
                         if (callback.answer.value_or(result))
                             answer.acceptCertificate();
                         else
                             answer.rejectCertificate();
                     });
    QObject::connect(page, &QWebEnginePage::pdfPrintingFinished, context, [this](const QString&, bool ok) {
        m_owner.RaisePdfPrintFinished(ok);
        m_printQueue.finished();
    });
    if (popup) {
        // The page asks for the size of its content and, when it names one, the window's position
        // (the frame's, so the title bar stays reachable), within the available area of its screen.
        QObject::connect(page, &QWebEnginePage::geometryChangeRequested, window,
                         [window](const QRect& geometry) { window->applyPageGeometry(geometry); });
        window->resize(kPopupWidth, kPopupHeight);
        // Shown from the event loop: the page's first request follows the window's making at once,
        // and applied before the window is mapped it has the window manager put the frame there.
        QMetaObject::invokeMethod(window, [window] { window->show(); }, Qt::QueuedConnection);
    } else {
        window->setGeometry(host->rect());
        window->show();
    }

    Browser* raw = browser.get();
    m_browsers.push_back(std::move(browser));
    return raw;
}

QWebEnginePage* QtChromiumBackend::openPopup()
{
    if (!m_engine.contextReady())
        return nullptr;
    Browser* popup = makeBrowser(true, nullptr);
    reportCreated(popup->id);
    return popup->page;
}

QtChromiumBackend::Browser* QtChromiumBackend::find(int id) const
{
    for (const auto& browser : m_browsers) {
        if (browser->id == id)
            return browser.get();
    }
    return nullptr;
}

QtChromiumBackend::Browser* QtChromiumBackend::findPage(const QWebEnginePage* page) const
{
    for (const auto& browser : m_browsers) {
        if (page && browser->page == page)
            return browser.get();
    }
    return nullptr;
}

QtChromiumBackend::Browser* QtChromiumBackend::mainBrowser() const
{
    for (const auto& browser : m_browsers) {
        if (!browser->popup)
            return browser.get();
    }
    return nullptr;
}

// ^Life span

void QtChromiumBackend::closeBrowser(bool force)
{
    Browser* browser = mainBrowser();
    if (!browser || browser->closing)
        return;
    if (force) {
        carryOutClose(*browser, m_owner.RaiseClose(browser->ref));
        return;
    }
    // The page runs its beforeunload handlers; if it agrees, windowCloseRequested follows.
    if (browser->page)
        browser->page->triggerAction(QWebEnginePage::RequestClose);
}

void QtChromiumBackend::pageRequestsClose(int id)
{
    Browser* browser = find(id);
    if (!browser || browser->closing)
        return;
    carryOutClose(*browser, m_owner.RaiseClose(browser->ref));
}

bool QtChromiumBackend::popupWindowCloses(int id)
{
    Browser* browser = find(id);
    if (!browser || !browser->popup)
        return true;
    if (browser->closing)
        return true;
    const TCefCloseBrowserAction action = m_owner.RaiseClose(browser->ref);
    if (action == cbaCancel)
        return false;
    browser->closing = true;
    if (browser->page)
        browser->page->javaScriptDialogs().browserClosing();
    if (action == cbaClose)
        browser->window->deleteLater();
    // cbaDelay: the application destroys the window itself; it stays until then.
    return action == cbaClose;
}

void QtChromiumBackend::carryOutClose(Browser& browser, TCefCloseBrowserAction action)
{
    // A dialog the page has open goes with the browser, and no new one opens.
    if (action != cbaCancel && browser.page)
        browser.page->javaScriptDialogs().browserClosing();
    switch (action) {
    case cbaCancel:
        break;
    case cbaDelay:
        // The application destroys the host control; its destruction completes the close.
        browser.closing = true;
        break;
    case cbaClose:
        browser.closing = true;
        if (!browser.window)
            break;
        if (browser.popup) {
            browser.window->hide();
            browser.window->deleteLater();
        } else if (QWidget* top = browser.window->window()) {
            top->close();
        }
        break;
    }
}

void QtChromiumBackend::windowDestroyed(int id)
{
    // Inside the window's destructor: the page goes, and the close completes, once it is over.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, id] {
            auto it = std::find_if(m_browsers.begin(), m_browsers.end(),
                                   [id](const std::unique_ptr<Browser>& b) { return b->id == id; });
            if (it == m_browsers.end())
                return;
            std::unique_ptr<Browser> browser = std::move(*it);
            m_browsers.erase(it);
            forgetPage(*browser);
            if (browser->page)
                browser->page->release();
            m_owner.RaiseBeforeClose(browser->ref);
        },
        Qt::QueuedConnection);
}

// ^Loads

void QtChromiumBackend::navigate(const QString& address)
{
    if (address.isEmpty())
        return;
    // Always posted: the load-error handler asks from inside the engine's load signal.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, address] {
            if (Browser* browser = mainBrowser(); browser && browser->page)
                browser->page->load(QUrl(address));
        },
        Qt::QueuedConnection);
}

QString QtChromiumBackend::currentAddress() const
{
    Browser* browser = mainBrowser();
    return browser && browser->page ? browser->page->url().toString() : QString();
}

void QtChromiumBackend::loadingChanged(int id, const QWebEngineLoadingInfo& info)
{
    Browser* browser = find(id);
    if (!browser)
        return;
    const auto status = info.status();
    const bool started = status == QWebEngineLoadingInfo::LoadStartedStatus;
    browser->awaitingResponse = started;
    m_owner.RaiseLoadingStateChange(browser->ref, started, browser->page && browser->page->history()->canGoBack(),
                                    browser->page && browser->page->history()->canGoForward());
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
        } else {
            httpStatusCode = 0;
            m_owner.RaiseLoadError(browser->ref, &frame, info.errorCode(), info.errorString(), url);
            // The handler may have closed the browser.
            browser = find(id);
            if (!browser)
                return;
        }
    }
    m_owner.RaiseLoadEnd(browser->ref, &frame, httpStatusCode);
}

void QtChromiumBackend::responseArrived(int id)
{
    Browser* browser = find(id);
    if (!browser || !browser->awaitingResponse || !browser->page)
        return;
    browser->awaitingResponse = false;
    // A new document: its dialogs start afresh.
    browser->page->javaScriptDialogs().pageNavigated();
    const QtFrame frame(true, browser->page->url().toString());
    m_owner.RaiseLoadStart(browser->ref, &frame);
}

void QtChromiumBackend::abandonMainFrameLoad(int errorCode)
{
    Browser* browser = mainBrowser();
    if (!browser || !browser->page || !browser->awaitingResponse)
        return;
    const int id = browser->id;
    const QString url = browser->page->requestedUrl().toString();
    // The stop is reported as a stopped load, which raises nothing, and as full progress, which
    // is no answer; the error is raised here.
    browser->awaitingResponse = false;
    browser->page->triggerAction(QWebEnginePage::Stop);
    browser = find(id);
    if (!browser)
        return;
    const QtFrame frame(true, url);
    m_owner.RaiseLoadError(browser->ref, &frame, errorCode, QStringLiteral("ERR_TIMED_OUT"), url);
    if ((browser = find(id)))
        m_owner.RaiseLoadEnd(browser->ref, &frame, 0);
}

// ^Renderer

void QtChromiumBackend::renderProcessTerminated(int id, int status)
{
    Browser* browser = find(id);
    // A renderer that ends with its page (the browser closing) is no fault.
    if (!browser || browser->closing || status == QWebEnginePage::NormalTerminationStatus)
        return;
    TCefTerminationStatus reported = TS_ABNORMAL_TERMINATION;
    if (status == QWebEnginePage::CrashedTerminationStatus)
        reported = TS_PROCESS_CRASHED;
    else if (status == QWebEnginePage::KilledTerminationStatus)
        reported = TS_PROCESS_WAS_KILLED;
    browser->awaitingResponse = false;
    m_owner.RaiseRenderProcessTerminated(browser->ref, reported);
}

void QtChromiumBackend::postToPage(int id, std::function<void(QWebEnginePage&)> task)
{
    // Posted: the engine does not support a new load from inside its renderer-termination signal.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, id, task = std::move(task)] {
            Browser* browser = find(id);
            if (browser && !browser->closing && browser->page)
                task(*browser->page);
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
    Browser* browser = find(browserId);
    if (!browser || !browser->page)
        return QString();
    return (browser->page->url().isEmpty() ? browser->page->requestedUrl() : browser->page->url()).toString();
}

// ^Keys

bool QtChromiumBackend::preKey(int id, QKeyEvent* event)
{
    Browser* browser = find(id);
    if (!browser)
        return false;
    const bool pressed = event->type() == QEvent::KeyPress;
    // The engine leaves full screen only when asked; Esc is how a user asks.
    if (pressed && browser->fullScreen && event->key() == Qt::Key_Escape && browser->page)
        browser->page->triggerAction(QWebEnginePage::ExitFullScreen);
    const TMsg msg = KeyMessageFor(*event, pressed, browser->ref->get_window_handle());
    const TCefKeyEvent key = keyEventFor(*event, msg);
    bool isKeyboardShortcut = false;
    return m_owner.RaisePreKeyEvent(browser->ref, &key, &msg, isKeyboardShortcut);
}

bool QtChromiumBackend::unhandledKey(int id, QKeyEvent* event)
{
    Browser* browser = find(id);
    if (!browser)
        return false;
    const TMsg msg = KeyMessageFor(*event, event->type() == QEvent::KeyPress, browser->ref->get_window_handle());
    const TCefKeyEvent key = keyEventFor(*event, msg);
    return m_owner.RaiseKeyEvent(browser->ref, &key, &msg);
}

namespace {
// After Ctrl+wheel, the page's answer and the engine's zoom come within this many looks.
constexpr int kZoomChecks = 40;
constexpr int kZoomCheckMs = 25;
} // namespace

void QtChromiumBackend::zoomWheel(int id)
{
    Browser* browser = find(id);
    if (!browser)
        return;
    const bool looking = browser->zoomChecksLeft > 0;
    browser->zoomChecksLeft = kZoomChecks;
    if (!looking)
        QTimer::singleShot(kZoomCheckMs, m_context.get(), [this, id] { checkZoomGesture(id); });
}

void QtChromiumBackend::checkZoomGesture(int id)
{
    Browser* browser = find(id);
    if (!browser || !browser->page)
        return;
    const double factor = browser->page->zoomFactor();
    if (std::fabs(factor - browser->zoomFactor) > 1e-3) {
        const bool zoomIn = factor > browser->zoomFactor;
        browser->page->setZoomFactor(browser->zoomFactor);
        m_owner.RaiseZoomGesture(browser->ref, zoomIn);
        if (!(browser = find(id)))
            return;
    }
    if (--browser->zoomChecksLeft > 0)
        QTimer::singleShot(kZoomCheckMs, m_context.get(), [this, id] { checkZoomGesture(id); });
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
    postToPage(browserId, [action](QWebEnginePage& page) { page.triggerAction(action); });
}

// ^Find in page

void QtChromiumBackend::find(int browserId, const QString& text, bool forward, bool /*findNext*/)
{
    Browser* browser = find(browserId);
    if (!browser || !browser->page || text.isEmpty())
        return;
    // The engine goes on to the next match when it is asked for the same text again.
    QWebEnginePage::FindFlags flags;
    if (!forward)
        flags |= QWebEnginePage::FindBackward;
    browser->page->findText(text, flags, [this, browserId](const QWebEngineFindTextResult& result) {
        if (Browser* found = find(browserId))
            m_owner.RaiseFindResult(found->ref, result.numberOfMatches(), result.activeMatch());
    });
}

void QtChromiumBackend::stopFinding(int browserId)
{
    Browser* browser = find(browserId);
    if (browser && browser->page)
        browser->page->findText(QString());
}

void QtChromiumBackend::focusBrowser(int browserId)
{
    Browser* browser = find(browserId);
    if (browser && browser->window)
        browser->window->view()->setFocus(Qt::OtherFocusReason);
}

// ^Bars and dialogs

void QtChromiumBackend::placeBar(int browserId, QWidget* bar, TCefBarPlace place)
{
    Browser* browser = find(browserId);
    if (!browser || !browser->window) {
        delete bar;
        return;
    }
    browser->window->addBar(bar, place == bpOverPageTopRight);
}

void QtChromiumBackend::dismissPageDialogs()
{
    for (const auto& browser : m_browsers) {
        if (browser->page)
            browser->page->javaScriptDialogs().dismiss();
    }
}

// ^Context menu

void QtChromiumBackend::contextMenu(int id, QMenu* menu, const QPoint& position)
{
    Browser* browser = find(id);
    if (!browser)
        return;
    QtMenuModel model(menu);
    const QtContextMenuParams params(position.x(), position.y());
    const QtFrame frame(true, browser->page ? browser->page->url().toString() : QString());
    m_owner.RaiseBeforeContextMenu(browser->ref, &frame, &params, &model);
}

// ^Resources

void QtChromiumBackend::beforeResourceLoad(int id, QWebEngineUrlRequestInfo& info)
{
    Browser* browser = find(id);
    if (!browser)
        return;
    if (m_pagePreferences.doNotTrack)
        info.setHttpHeader(QByteArrayLiteral("DNT"), QByteArrayLiteral("1"));
    const bool mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    const QtFrame frame(mainFrame, (mainFrame ? info.requestUrl() : info.firstPartyUrl()).toString());
    const QtRequest request(info.requestUrl().toString(), QString::fromLatin1(info.requestMethod()));
    QtRequestCallback callback;
    const TCefReturnValue result = m_owner.RaiseBeforeResourceLoad(browser->ref, &frame, &request, &callback);
    // Qt cannot hold a request for a later answer: an asynchronous answer counts only when the
    // handler gave it before returning. Qt also gives no hook for responses, so
    // RaiseResourceResponse has no caller on this engine.
    if (result == RV_CANCEL || (result == RV_CONTINUE_ASYNC && callback.answer == false))
        info.block(true);
}

// ^Downloads

void QtChromiumBackend::downloadRequested(QWebEngineDownloadRequest* download)
{
    Browser* browser = findPage(download->page());
    if (!browser)
        return; // another component's page
    // Every pop-up of the component was opened by the main browser's page (or by a pop-up of it):
    // its downloads (an export opened in a new window) are the main browser's.
    std::shared_ptr<QtBrowser> ref = browser->ref;
    if (browser->popup) {
        if (Browser* main = mainBrowser(); main && !main->closing)
            ref = main->ref;
    }
    const auto known = m_downloadTargets.find(download->id());
    if (known != m_downloadTargets.end()) {
        // The engine resumes a download by itself after a network fault, and Qt asks again: it
        // keeps the place it was given, under the name the shell holds for it.
        const QFileInfo target(known->second.path);
        download->setDownloadDirectory(target.absolutePath());
        download->setDownloadFileName(target.fileName());
        if (known->second.request != download) {
            known->second.request = download;
            followDownload(ref, download);
        }
        download->accept();
        return;
    }
    QtDownloadItem item(download);
    QtBeforeDownloadCallback callback;
    // The name as the server or the address gave it: Qt's own download name is that name placed
    // in Qt's default folder and made unique there, so "." would come as "Downloads".
    const QString suggested = download->suggestedFileName();
    m_owner.RaiseBeforeDownload(ref, &item, suggested, &callback);
    if (!callback.path) {
        // No answer means no download.
        download->cancel();
        return;
    }
    // The shell never asks for a dialog; the path given is used as it is.
    const QFileInfo target(*callback.path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    m_downloadTargets[download->id()] = { *callback.path, download };
    followDownload(ref, download);
    download->accept();
    closeIfOnlyDownload(browser->id, download->url());
}

void QtChromiumBackend::closeIfOnlyDownload(int id, const QUrl& downloadUrl)
{
    // A pop-up opened straight onto a download shows nothing and never will: it goes, as in a
    // browser. The download lives on in the profile.
    Browser* browser = find(id);
    if (!browser || !browser->popup || !browser->page || !browser->window)
        return;
    // Its address is the download's, never a document's: nothing was shown in it.
    const QUrl shown = browser->page->url();
    const bool nothingShown = shown.isEmpty() || shown == QUrl(QStringLiteral("about:blank")) || shown == downloadUrl;
    if (nothingShown && browser->page->requestedUrl() == downloadUrl && !browser->page->history()->canGoBack())
        QMetaObject::invokeMethod(browser->window, &QWidget::close, Qt::QueuedConnection);
}

void QtChromiumBackend::followDownload(const std::shared_ptr<QtBrowser>& ref, QWebEngineDownloadRequest* download)
{
    auto updated = [this, ref, download] {
        if (download->state() == QWebEngineDownloadRequest::DownloadInterrupted) {
            // Qt writes into "<name>.download" beside the target and keeps it after a fault for a
            // resume this client never asks for: it would only hold the space a next download needs.
            QFile::remove(QDir(download->downloadDirectory()).filePath(download->downloadFileName()
                                                                       + QStringLiteral(".download")));
        }
        QtDownloadItem current(download);
        QtDownloadItemCallback itemCallback(download);
        m_owner.RaiseDownloadUpdated(ref, &current, &itemCallback);
    };
    QObject::connect(download, &QWebEngineDownloadRequest::stateChanged, m_context.get(), updated);
    QObject::connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, m_context.get(), updated);
    QObject::connect(download, &QWebEngineDownloadRequest::totalBytesChanged, m_context.get(), updated);
}

// ^Printing

void QtChromiumBackend::forgetPage(const Browser& browser)
{
    if (QtPrintRequests* requests = m_engine.printRequests(); requests && !browser.printKey.isEmpty())
        requests->removePage(browser.printKey);
}

void QtChromiumBackend::pagePrintRequested(int id, const std::function<void()>& done)
{
    // With nothing else printing, the flow starts inside this call and its dialog runs to its end
    // here. Behind another print or a PDF it waits its turn, and the page goes on meanwhile: it
    // must not wait on work that may need its own renderer. A page that keeps asking is ignored
    // for a while (policies/print_throttle.h).
    Browser* browser = find(id);
    if (browser && AllowScriptedPrint(browser->printHistory, m_clock.elapsed()))
        m_owner.PrintBrowser(id);
    // The dialog may have closed the page.
    if ((browser = find(id)))
        ScriptedPrintEnded(browser->printHistory, m_clock.elapsed());
    if (done)
        done();
}

void QtChromiumBackend::print()
{
    Browser* browser = mainBrowser();
    printBrowser(browser ? browser->id : 0);
}

void QtChromiumBackend::printBrowser(int browserId)
{
    // Called from inside the page's print request, the dialog runs before the page's call returns
    // (unless another print or PDF is under way: the page's call returns, and the dialog follows).
    m_printQueue.run([this, browserId] {
        Browser* browser = find(browserId);
        if (!browser || browser->closing || !browser->window) {
            m_printQueue.finished();
            return;
        }
        auto* printer = new QPrinter(QPrinter::HighResolution);
        QPrintDialog dialog(printer, browser->window->window());
        // The dialog runs a loop of its own, in which the page may close itself and its view go.
        const QPointer<QtWebView> view = browser->window->view();
        if (dialog.exec() != QDialog::Accepted || !view) {
            delete printer;
            m_printQueue.finished();
            return;
        }
        QObject::connect(
            view, &QWebEngineView::printFinished, m_context.get(),
            [this, printer](bool) {
                delete printer;
                m_printQueue.finished();
            },
            Qt::SingleShotConnection);
        view->print(printer);
    });
}

void QtChromiumBackend::printToPdf(const QString& path, const QString& /*title*/, const QString& /*url*/,
                                   const TCefPdfPrintSettings& settings)
{
    // Title and address would go to a header and footer, which Qt's PDF printing does not draw.
    m_printQueue.run([this, path, settings] {
        Browser* browser = mainBrowser();
        if (!browser || !browser->page) {
            m_owner.RaisePdfPrintFinished(false);
            m_printQueue.finished();
            return;
        }
        browser->page->printToPdf(path, pageLayoutFor(settings));
    });
}

// ^Window

void QtChromiumBackend::setZoomLevel(int browserId, double level)
{
    Browser* browser = find(browserId);
    if (!browser || !browser->page)
        return;
    browser->zoomFactor = std::pow(1.2, level);
    browser->page->setZoomFactor(browser->zoomFactor);
}

void QtChromiumBackend::notifyMoved()
{
    // The engine's windows are child widgets here: they move with the window by themselves.
}

void QtChromiumBackend::setWindowIcon(TCefWindowHandle window, const QIcon& icon)
{
    for (const auto& browser : m_browsers) {
        if (browser->popup && browser->ref->get_window_handle() == window && browser->window)
            browser->window->setWindowIcon(icon);
    }
}
