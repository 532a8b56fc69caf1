/*
 * Stands between the shell and the engine's backend for one main browser and its pop-ups.
 * Operations go down to the backend, mostly only while the main browser is ready; events come up
 * from it, update the lifecycle state where they bear on it, and then call the shell's handler.
 * The state runs from requested to ready to closing, and is shared between the main thread and the
 * engine's threads through atomics and two locks. A component makes at most one main browser: once
 * its creation is under way or cancelled, a further request is refused.
 */
#include "engine/tchromium.h"

#include "engine/engine_backend.h"
#include "engine/memory_figures.h"

#include <QWidget>

// The backend may be null here, when AttachBackend brings it later. It receives this object while
// the members declared after m_backend, such as the preferences, flags and locks, are not yet
// constructed, so createChromium may keep the reference but must not use those members.
TChromium::TChromium()
    : m_backend(CurrentEngineBackend().createChromium(*this))
{
    // The component's own preferences; the shell adds the WebRTC ones before creation.
    m_preferences.insert(QStringLiteral("proxy"), QVariantMap { { QStringLiteral("mode"), QStringLiteral("direct") } });
    // These are starting values: SetPreference with the same name replaces one, since the map
    // holds one value per name.
    m_preferences.insert(QStringLiteral("enable_do_not_track"), true);
    m_preferences.insert(QStringLiteral("enable_referrers"), true);
    m_preferences.insert(QStringLiteral("enable_a_ping"), false);
    m_preferences.insert(QStringLiteral("plugins.run_all_flash_in_allow_mode"), false);
    m_preferences.insert(QStringLiteral("plugins.allow_outdated"), false);
    m_preferences.insert(QStringLiteral("plugins.always_authorize"), false);
    m_preferences.insert(QStringLiteral("browser.enable_spellchecking"), true);
}

TChromium::~TChromium()
{
    // Without a backend, a browser request may still be waiting with the engine backend under this
    // object's reference, so it is told that the component is going. The explicit reset below
    // matters because members are destroyed in reverse order: the zoom map and the locks, declared
    // later, would otherwise go before the backend.
    if (!m_backend)
        CurrentEngineBackend().componentGone(*this);
    // The backend goes first, while the state its engine threads may still touch is alive.
    m_backend.reset();
}

void TChromium::AttachBackend(std::unique_ptr<ChromiumBackend> backend)
{
    // The first backend stays. A second one is not taken and is destroyed with the parameter, so
    // the browser's side is never swapped under a running operation.
    if (!m_backend)
        m_backend = std::move(backend);
}

void TChromium::SetPreference(const QString& name, const QVariant& value)
{
    m_preferences.insert(name, value);
}

bool TChromium::CreateBrowser(TCEFWindowParent* host, const QString& /*windowName*/)
{
    // Neither m_creationRequested after a success nor m_closing once set is cleared in a way that
    // lets a second browser through: cancelling clears the first but sets the other.
    if (m_creationRequested.load() || m_ready.load() || m_closing.load())
        return false;
    // With a backend the browser is asked for directly; without one the request goes to the engine
    // backend, where CancelBrowserCreation can withdraw it. Address and preferences are passed at
    // this moment, so both must be set before.
    const bool underWay = m_backend ? m_backend->createBrowser(host, InitialAddress, m_preferences)
                                    : CurrentEngineBackend().requestBrowser(*this, host, InitialAddress, m_preferences);
    // A refusal leaves the flags as they were, so the caller may try again.
    if (!underWay)
        return false;
    m_creationRequested = true;
    return true;
}

bool TChromium::IsMainBrowser(const ICefBrowser* browser) const
{
    // Once RaiseClose has cleared m_ready the answer is false, even though m_mainBrowser is still
    // held until RaiseBeforeClose.
    if (!browser || !m_ready.load())
        return false;
    std::lock_guard<std::mutex> lock(m_browserLock);
    return m_mainBrowser && m_mainBrowser->is_same(*browser);
}

ICefBrowserRef TChromium::MainBrowser() const
{
    // The reference is copied under the lock, because RaiseBeforeClose may reset the member on the
    // engine UI thread at the same time.
    std::lock_guard<std::mutex> lock(m_browserLock);
    return m_mainBrowser;
}

void TChromium::RequestBrowserClose(bool force)
{
    // Being ready implies that m_backend is set, so here and in the operations below this one test
    // also guards the pointer. After RaiseClose has accepted a close, further requests end here.
    if (BrowserReady())
        m_backend->closeBrowser(force);
}

bool TChromium::CancelBrowserCreation()
{
    // The order of the tests matters: the engine backend is asked to withdraw the request only
    // when one was made and no browser has come of it. If it has nothing to withdraw, the state
    // stays unchanged.
    if (!m_creationRequested.load() || m_ready.load() || !CurrentEngineBackend().cancelBrowserRequest(*this))
        return false;
    m_creationRequested = false;
    // Marks the component as finished, so CreateBrowser refuses from now on although the request
    // flag is clear again.
    m_closing = true;
    return true;
}

void TChromium::NavigateTo(const QString& address)
{
    // Before the browser is ready the identifier is 0, but the overload's readiness test stops the
    // call before that value is used.
    NavigateTo(MainBrowserId(), address);
}

void TChromium::NavigateTo(int browserId, const QString& address)
{
    if (BrowserReady())
        m_backend->navigate(browserId, address);
}

QString TChromium::CurrentAddress() const
{
    return BrowserReady() ? m_backend->currentAddress() : QString();
}

void TChromium::PrintPage()
{
    if (BrowserReady())
        m_backend->print();
}

void TChromium::PrintPageToPdf(const QString& path, const QString& title, const QString& url,
                               const TCefPdfPrintSettings& settings)
{
    if (BrowserReady())
        m_backend->printToPdf(path, title, url, settings);
}

void TChromium::ZoomIn()
{
    moveZoom(ZoomMove::In);
}

void TChromium::ZoomOut()
{
    moveZoom(ZoomMove::Out);
}

void TChromium::ZoomReset()
{
    moveZoom(ZoomMove::Reset);
}

void TChromium::moveZoom(ZoomMove move)
{
    // The step is not moved while no browser is ready, so m_zoomIndex does not run ahead of what
    // was applied.
    if (!BrowserReady())
        return;
    const int next = ZoomIndexAfter(m_zoomIndex, move);
    // At either end a step changes nothing; a reset is applied even at 100 %.
    if (next == m_zoomIndex && move != ZoomMove::Reset)
        return;
    m_zoomIndex = next;
    applyZoom();
}

void TChromium::applyZoom()
{
    // Dereferences the backend without a test, so callers must have found BrowserReady first, as
    // moveZoom does. The stored step is an index into the percent table, and the engine is given
    // the level computed from that percent.
    m_backend->setZoomLevel(m_mainBrowserId.load(), ZoomLevelForPercent(kZoomPercents[m_zoomIndex]));
}

void TChromium::RunBrowserCommand(int browserId, TCefBrowserCommand command)
{
    if (BrowserReady())
        m_backend->runBrowserCommand(browserId, command);
}

void TChromium::ZoomBrowser(int browserId, ZoomMove move)
{
    if (!BrowserReady())
        return;
    // The main browser shares m_zoomIndex with the menu, so keys and menu move the same step.
    if (browserId == m_mainBrowserId.load()) {
        moveZoom(move);
        return;
    }
    int next = kDefaultZoomIndex;
    {
        // The lock covers reading and writing the step as one action, since RaiseBeforeClose
        // erases entries on another thread. It is released before the backend is called.
        std::lock_guard<std::mutex> lock(m_popupZoomLock);
        const auto known = m_popupZoomIndex.find(browserId);
        // A pop-up with no entry starts from the default. A first zoom in on browser 7 finds
        // nothing, steps once from kDefaultZoomIndex and stores the result under 7; the next zoom
        // in goes on from there. An entry is stored even when the step did not move.
        const int index = known == m_popupZoomIndex.end() ? kDefaultZoomIndex : known->second;
        next = ZoomIndexAfter(index, move);
        m_popupZoomIndex[browserId] = next;
    }
    m_backend->setZoomLevel(browserId, ZoomLevelForPercent(kZoomPercents[next]));
}

int TChromium::BrowserZoomIndex(int browserId) const
{
    if (browserId == m_mainBrowserId.load())
        return m_zoomIndex;
    std::lock_guard<std::mutex> lock(m_popupZoomLock);
    // Looks up without inserting, so asking for a step does not raise PopupZoomCount.
    const auto known = m_popupZoomIndex.find(browserId);
    return known == m_popupZoomIndex.end() ? kDefaultZoomIndex : known->second;
}

int TChromium::PopupZoomCount() const
{
    std::lock_guard<std::mutex> lock(m_popupZoomLock);
    return int(m_popupZoomIndex.size());
}

void TChromium::PrintBrowser(int browserId)
{
    if (BrowserReady())
        m_backend->printBrowser(browserId);
}

void TChromium::Find(int browserId, const QString& text, bool forward, bool findNext)
{
    if (BrowserReady())
        m_backend->find(browserId, text, forward, findNext);
}

void TChromium::StopFinding(int browserId)
{
    if (BrowserReady())
        m_backend->stopFinding(browserId);
}

void TChromium::FocusBrowser(int browserId)
{
    if (BrowserReady())
        m_backend->focusBrowser(browserId);
}

void TChromium::PlaceBar(int browserId, QWidget* bar, TCefBarPlace place)
{
    // The bar is disposed of on both paths: the backend takes it, or it is deleted here. The
    // caller must therefore not delete it, nor use it after a call made while no browser was
    // ready.
    if (BrowserReady())
        m_backend->placeBar(browserId, bar, place);
    else
        delete bar;
}

void TChromium::DismissPageDialogs()
{
    // Tests the backend and not readiness, so an open dialog can still be dismissed after
    // RaiseClose has cleared m_ready.
    if (m_backend)
        m_backend->dismissPageDialogs();
}

void TChromium::NotifyHostMoved()
{
    if (BrowserReady())
        m_backend->notifyMoved();
}

void TChromium::ReloadBrowser(int browserId)
{
    if (BrowserReady())
        m_backend->reloadBrowser(browserId);
}

void TChromium::ShowHtmlInBrowser(int browserId, const QString& html)
{
    if (BrowserReady())
        m_backend->showHtml(browserId, html);
}

QString TChromium::BrowserAddress(int browserId) const
{
    // An empty string also stands for no browser being ready, so callers can't tell that from an
    // empty address.
    return BrowserReady() ? m_backend->browserAddress(browserId) : QString();
}

void TChromium::AbandonMainFrameLoad(int errorCode)
{
    if (BrowserReady())
        m_backend->abandonMainFrameLoad(errorCode);
}

void TChromium::SettleHeldDownload(uint32_t downloadId, bool goOn)
{
    if (BrowserReady())
        m_backend->settleHeldDownload(downloadId, goOn);
}

void TChromium::ForgetDownload(uint32_t downloadId)
{
    if (BrowserReady())
        m_backend->forgetDownload(downloadId);
}

void TChromium::SetBrowserWindowIcon(const ICefBrowserRef& browser, const QIcon& icon)
{
    if (browser && m_backend)
        m_backend->setWindowIcon(browser->get_window_handle(), icon);
}

quint64 TChromium::ProcessMemoryBytes() { return memory_figures::ProcessTreeResidentBytes(); }
// Total, available and load are asked for in separate calls, so figures shown together may come
// from slightly different moments.
quint64 TChromium::TotalPhysicalBytes() { return memory_figures::ReadSystemMemory().totalBytes; }
quint64 TChromium::AvailablePhysicalBytes() { return memory_figures::ReadSystemMemory().availableBytes; }
quint32 TChromium::MemoryLoadPercent() { return memory_figures::ReadSystemMemory().loadPercent; }

// ^Backend entry points

void TChromium::RaiseAfterCreated(const ICefBrowserRef& browser)
{
    // Only the first browser that is not a pop-up becomes the main one. Pop-ups leave the state
    // alone but are still reported to the handler.
    if (browser && !browser->is_popup()) {
        bool isFirst = false;
        {
            std::lock_guard<std::mutex> lock(m_browserLock);
            if (!m_mainBrowser) {
                m_mainBrowser = browser;
                isFirst = true;
            }
        }
        if (isFirst) {
            // The identifier is stored before the ready flag, so a thread that sees the browser
            // ready also finds its identifier. The handler runs last and can use the component's
            // operations at once.
            m_mainBrowserId = browser->get_identifier();
            m_ready = true;
        }
    }
    if (OnAfterCreated)
        OnAfterCreated(this, browser);
}

TCefCloseBrowserAction TChromium::RaiseClose(const ICefBrowserRef& browser)
{
    // Asked before the handler runs, while the browser still counts as ready; once m_ready is
    // cleared the answer would be false.
    const bool isMain = IsMainBrowser(browser);
    // Without a handler, or when the handler leaves the action alone, the close goes ahead. Only
    // cbaCancel keeps the main browser ready; any other action starts its closing.
    TCefCloseBrowserAction action = cbaClose;
    if (OnClose)
        OnClose(this, browser, action);
    if (isMain && action != cbaCancel) {
        // From here on the browser counts as closing: operations stop and IsMainBrowser is false.
        m_closing = true;
        // Cleared after m_closing is set: CreateBrowser reads m_ready first and m_closing next, so
        // it can't find both false in between.
        m_ready = false;
    }
    return action;
}

void TChromium::RaiseBeforeClose(const ICefBrowserRef& browser)
{
    bool isMain = false;
    {
        std::lock_guard<std::mutex> lock(m_browserLock);
        // Compares directly and not through IsMainBrowser, which answers false here because
        // RaiseClose has normally cleared m_ready already.
        isMain = browser && m_mainBrowser && m_mainBrowser->is_same(*browser);
        if (isMain)
            m_mainBrowser.reset();
    }
    if (isMain) {
        m_ready = false;
        m_mainBrowserId = 0;
    }
    if (browser) {
        std::lock_guard<std::mutex> lock(m_popupZoomLock);
        // Erasing an identifier without an entry does nothing, so the main browser and pop-ups
        // that were never zoomed need no test. It keeps a later browser with the same identifier
        // from inheriting the step.
        m_popupZoomIndex.erase(browser->get_identifier());
    }
    // Called after the state is cleared: for the main browser, the handler finds MainBrowser null
    // and the identifier 0, and must use the reference passed to it.
    if (OnBeforeClose)
        OnBeforeClose(this, browser);
}

void TChromium::RaiseLoadEnd(const ICefBrowserRef& browser, const ICefFrame* frame, int httpStatusCode)
{
    // Calling an empty std::function throws, so here and in the events below an unset handler is
    // tested for and skipped. The handler runs on the calling thread, and the backend waits until
    // it returns.
    if (OnLoadEnd)
        OnLoadEnd(this, browser, frame, httpStatusCode);
}

void TChromium::RaiseLoadError(const ICefBrowserRef& browser, const ICefFrame* frame, int errorCode,
                               const QString& errorText, const QString& failedUrl)
{
    if (OnLoadError)
        OnLoadError(this, browser, frame, errorCode, errorText, failedUrl);
}

void TChromium::RaiseLoadingStateChange(const ICefBrowserRef& browser, bool isLoading, bool canGoBack,
                                        bool canGoForward)
{
    if (OnLoadingStateChange)
        OnLoadingStateChange(this, browser, isLoading, canGoBack, canGoForward);
}

void TChromium::RaiseLoadStart(const ICefBrowserRef& browser, const ICefFrame* frame)
{
    if (OnLoadStart)
        OnLoadStart(this, browser, frame);
}

void TChromium::RaiseRenderProcessTerminated(const ICefBrowserRef& browser, TCefTerminationStatus status)
{
    if (OnRenderProcessTerminated)
        OnRenderProcessTerminated(this, browser, status);
}

void TChromium::RaiseAddressChange(const ICefBrowserRef& browser, const ICefFrame* frame, const QString& url)
{
    if (OnAddressChange)
        OnAddressChange(this, browser, frame, url);
}

void TChromium::RaisePageNotification(const ICefBrowserRef& browser, const QString& title, const QString& body)
{
    if (OnPageNotification)
        OnPageNotification(this, browser, title, body);
}

void TChromium::RaiseDocumentOriginChange(const ICefBrowserRef& browser, const QString& origin)
{
    if (OnDocumentOriginChange)
        OnDocumentOriginChange(this, browser, origin);
}

void TChromium::RaiseTitleChange(const ICefBrowserRef& browser, const QString& title)
{
    if (OnTitleChange)
        OnTitleChange(this, browser, title);
}

void TChromium::RaiseFullScreenModeChange(const ICefBrowserRef& browser, bool fullscreen)
{
    if (OnFullScreenModeChange)
        OnFullScreenModeChange(this, browser, fullscreen);
}

bool TChromium::RaisePreKeyEvent(const ICefBrowserRef& browser, const TCefKeyEvent* event,
                                 const TMsg* osEvent, bool& isKeyboardShortcut)
{
    // There are two answers: the result, false unless the handler sets it, and the shortcut flag,
    // which keeps the caller's value when no handler is set.
    bool result = false;
    if (OnPreKeyEvent)
        OnPreKeyEvent(this, browser, event, osEvent, isKeyboardShortcut, result);
    return result;
}

bool TChromium::RaiseKeyEvent(const ICefBrowserRef& browser, const TCefKeyEvent* event, const TMsg* osEvent)
{
    bool result = false;
    if (OnKeyEvent)
        OnKeyEvent(this, browser, event, osEvent, result);
    return result;
}

void TChromium::RaiseBeforeContextMenu(const ICefBrowserRef& browser, const ICefFrame* frame,
                                       const ICefContextMenuParams* params, ICefMenuModel* model)
{
    if (OnBeforeContextMenu)
        OnBeforeContextMenu(this, browser, frame, params, model);
}

void TChromium::RaiseBeforeDownload(const ICefBrowserRef& browser, const ICefDownloadItem* item,
                                    const QString& suggestedName, ICefBeforeDownloadCallback* callback)
{
    // With no handler the callback is left untouched here, so nothing in this component continues
    // the download.
    if (OnBeforeDownload)
        OnBeforeDownload(this, browser, item, suggestedName, callback);
}

void TChromium::RaiseDownloadUpdated(const ICefBrowserRef& browser, const ICefDownloadItem* item,
                                     ICefDownloadItemCallback* callback)
{
    if (OnDownloadUpdated)
        OnDownloadUpdated(this, browser, item, callback);
}

bool TChromium::RaiseCertificateError(const ICefBrowserRef& browser, int certError, const QString& requestUrl,
                                      const ICefSslInfo* sslInfo, ICefRequestCallback* callback)
{
    // Starts false, so the load goes on despite the error only when a handler says so.
    bool result = false;
    if (OnCertificateError)
        OnCertificateError(this, browser, certError, requestUrl, sslInfo, callback, result);
    return result;
}

void TChromium::RaiseZoomGesture(const ICefBrowserRef& browser, bool zoomIn)
{
    // Only reports the gesture. The main browser's step belongs to the main thread, while this
    // runs on the engine UI thread, so the handler has to pass the zoom on there.
    if (OnZoomGesture)
        OnZoomGesture(this, browser, zoomIn);
}

void TChromium::RaiseFindResult(const ICefBrowserRef& browser, int count, int activeMatchOrdinal)
{
    if (OnFindResult)
        OnFindResult(this, browser, count, activeMatchOrdinal);
}

void TChromium::RaisePdfPrintFinished(bool ok)
{
    if (OnPdfPrintFinished)
        OnPdfPrintFinished(this, ok);
}

TCefReturnValue TChromium::RaiseBeforeResourceLoad(const ICefBrowserRef& browser, const ICefFrame* frame,
                                                   const ICefRequest* request, ICefRequestCallback* callback)
{
    // Without a handler requests continue. This runs on the engine's IO thread, so a handler must
    // not touch main-thread state such as the zoom step or the preferences.
    TCefReturnValue result = RV_CONTINUE;
    if (OnBeforeResourceLoad)
        OnBeforeResourceLoad(this, browser, frame, request, callback, result);
    return result;
}

bool TChromium::RaiseResourceResponse(const ICefBrowserRef& browser, const ICefFrame* frame,
                                      const ICefRequest* request, const ICefResponse* response)
{
    // Also on the IO thread; the answer stays false unless the handler changes it.
    bool result = false;
    if (OnResourceResponse)
        OnResourceResponse(this, browser, frame, request, response, result);
    return result;
}
