// The browser component: the shell's one browser and the pop-ups its pages open. Operations do
// their readiness guard here once and then hand off to the backend (which may come only once the
// engine has started: AttachBackend); the backend raises events
// through the Raise* entry points, which keep the component's lifecycle state and then call the
// shell's handler on the engine thread the event belongs to.
#pragma once

#include "engine/cef_interfaces.h"
#include "engine/zoom_steps.h"

#include <QIcon>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class ChromiumBackend;
class TCEFWindowParent;
class QWidget;

// Created and operated on the main thread; events arrive on the engine threads named beside them.
class TChromium {
public:
    // ^Event types, named and ordered as the engine gives their parameters.
    using TOnAfterCreated = std::function<void(TChromium* Sender, const ICefBrowserRef& browser)>;
    using TOnClose = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                        TCefCloseBrowserAction& aAction)>;
    using TOnBeforeClose = std::function<void(TChromium* Sender, const ICefBrowserRef& browser)>;
    using TOnLoadEnd = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                          const ICefFrame* frame, int httpStatusCode)>;
    using TOnLoadError = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                            const ICefFrame* frame, int errorCode,
                                            const QString& errorText, const QString& failedUrl)>;
    using TOnLoadingStateChange = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                                     bool isLoading, bool canGoBack, bool canGoForward)>;
    // The main frame's answer has arrived and its document is committed (before its content loads).
    using TOnLoadStart = std::function<void(TChromium* Sender, const ICefBrowserRef& browser, const ICefFrame* frame)>;
    using TOnRenderProcessTerminated = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                                          TCefTerminationStatus status)>;
    // The address a browser's main frame shows changed (a new document, or a move within one).
    using TOnAddressChange = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                                const ICefFrame* frame, const QString& url)>;
    // The security origin of the document a browser's main frame shows was told, or changed
    // ("scheme://host[:port]", "null" for an opaque one). After an address change it is told
    // again; until then the document is the one at the new address, its origin not yet known.
    using TOnDocumentOriginChange = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                                       const QString& origin)>;
    using TOnTitleChange = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                              const QString& title)>;
    // A page's notification that the desktop's notification service did not take (none answers):
    // the shell shows it in its own window, so it is not lost.
    using TOnPageNotification = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                                   const QString& title, const QString& body)>;
    using TOnFullScreenModeChange = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                                       bool fullscreen)>;
    using TOnPreKeyEvent = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                              const TCefKeyEvent* event, const TMsg* osEvent,
                                              bool& isKeyboardShortcut, bool& Result)>;
    using TOnKeyEvent = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                           const TCefKeyEvent* event, const TMsg* osEvent, bool& Result)>;
    using TOnBeforeContextMenu = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                                    const ICefFrame* frame, const ICefContextMenuParams* params,
                                                    ICefMenuModel* model)>;
    using TOnBeforeDownload = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                                 const ICefDownloadItem* downloadItem,
                                                 const QString& suggestedName,
                                                 ICefBeforeDownloadCallback* callback)>;
    using TOnDownloadUpdated = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                                  const ICefDownloadItem* downloadItem,
                                                  ICefDownloadItemCallback* callback)>;
    using TOnCertificateError = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                                   int certError, const QString& requestUrl,
                                                   const ICefSslInfo* sslInfo, ICefRequestCallback* callback,
                                                   bool& Result)>;
    // The user zoomed with the wheel and Ctrl, and the page left the gesture to the browser.
    using TOnZoomGesture = std::function<void(TChromium* Sender, const ICefBrowserRef& browser, bool zoomIn)>;
    // A find's result: the number of matches and which of them (from 1) is selected, 0 for none.
    using TOnFindResult = std::function<void(TChromium* Sender, const ICefBrowserRef& browser, int count,
                                             int activeMatchOrdinal)>;
    using TOnPdfPrintFinished = std::function<void(TChromium* Sender, bool aResultOK)>;
    using TOnBeforeResourceLoad = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                                     const ICefFrame* frame, const ICefRequest* request,
                                                     ICefRequestCallback* callback, TCefReturnValue& Result)>;
    using TOnResourceResponse = std::function<void(TChromium* Sender, const ICefBrowserRef& browser,
                                                   const ICefFrame* frame, const ICefRequest* request,
                                                   const ICefResponse* response, bool& Result)>;

    TChromium();
    ~TChromium();
    TChromium(const TChromium&) = delete;
    TChromium& operator=(const TChromium&) = delete;

    // ^Settings. Main thread, before CreateBrowser.
    QString InitialAddress = QStringLiteral("about:blank");
    // Written into the engine's context each time a browser is created; starts with the defaults.
    void SetPreference(const QString& name, const QVariant& value);
    const QVariantMap& Preferences() const { return m_preferences; }

    // ^Operations. Main thread unless said otherwise.
    bool CreateBrowser(TCEFWindowParent* host, const QString& windowName = QString());
    // Any thread.
    bool BrowserReady() const { return m_ready.load(); }
    // Any thread.
    int MainBrowserId() const { return m_mainBrowserId.load(); }
    // Any thread: ready, and the engine's same-browser test against the main browser.
    bool IsMainBrowser(const ICefBrowser* browser) const;
    bool IsMainBrowser(const ICefBrowserRef& browser) const { return IsMainBrowser(browser.get()); }
    void RequestBrowserClose(bool force);
    // A browser asked for that the engine has not begun to make (it is still starting) is not
    // made; true when one was waiting so. Nothing of the engine starts for it afterwards.
    bool CancelBrowserCreation();
    // Any thread: the main browser, or a browser (main or pop-up) by identifier, loads the address.
    void NavigateTo(const QString& address);
    void NavigateTo(int browserId, const QString& address);
    QString CurrentAddress() const;
    void PrintPage();
    void PrintPageToPdf(const QString& path, const QString& title, const QString& url,
                        const TCefPdfPrintSettings& settings);
    void ZoomIn();
    void ZoomOut();
    void ZoomReset();
    int ZoomIndex() const { return m_zoomIndex; }
    // A browser by identifier (main or pop-up), for the user's keys: back, forward, reload; a
    // zoom step (the main browser's is the menu's ZoomIndex, each pop-up keeps its own); the
    // pop-up's page printed as PrintPage prints the main one. An id no longer alive is ignored.
    void RunBrowserCommand(int browserId, TCefBrowserCommand command);
    void ZoomBrowser(int browserId, ZoomMove move);
    int BrowserZoomIndex(int browserId) const;
    // Pop-ups that have a zoom step of their own now (each goes with its pop-up).
    int PopupZoomCount() const;
    // The print flow for one browser's page: the print dialog, then the page printed; one print or
    // PDF at a time, a request meanwhile waits its turn. The settings menu's Print (PrintPage), the
    // print key and a page's own window.print() all come here. Main thread.
    void PrintBrowser(int browserId);
    // Find in a browser's page: a new search as the text changes, the next or previous match;
    // results come as OnFindResult. Stopping clears the marks.
    void Find(int browserId, const QString& text, bool forward, bool findNext);
    void StopFinding(int browserId);
    void FocusBrowser(int browserId);
    // The browser's window takes the widget (a bar of the shell's) and owns it; while no browser
    // is ready the widget is deleted.
    void PlaceBar(int browserId, QWidget* bar, TCefBarPlace place);
    // Any JavaScript dialog a page has open goes, as Cancel. Works whatever the browser's state.
    void DismissPageDialogs();
    void NotifyHostMoved();
    // A browser (main or pop-up) by identifier: load its address again, show a page of the
    // application's own in it, read its address. Posted; any thread but BrowserAddress (main).
    void ReloadBrowser(int browserId);
    void ShowHtmlInBrowser(int browserId, const QString& html);
    QString BrowserAddress(int browserId) const;
    // Gives up the main browser's pending main-frame load, reported as a load error with this code.
    void AbandonMainFrameLoad(int errorCode);
    // A download the shell keeps behind a question: reported again (goOn) as it stands, or
    // cancelled. Posted; any thread.
    void SettleHeldDownload(uint32_t downloadId, bool goOn);
    // A finished download the shell is done with: the engine keeps nothing of it. Posted; any thread.
    void ForgetDownload(uint32_t downloadId);
    // Engine UI thread: the icon goes to a pop-up's own window.
    void SetBrowserWindowIcon(const ICefBrowserRef& browser, const QIcon& icon);

    // ^Memory figures of the process tree and the machine; 0 when a query fails. Main thread.
    static quint64 ProcessMemoryBytes();
    static quint64 TotalPhysicalBytes();
    static quint64 AvailablePhysicalBytes();
    static quint32 MemoryLoadPercent();

    // ^Events. Set on the main thread before CreateBrowser; called on the engine thread named.
    TOnAfterCreated OnAfterCreated; // engine UI
    TOnClose OnClose; // engine UI
    TOnBeforeClose OnBeforeClose; // engine UI
    TOnLoadEnd OnLoadEnd; // engine UI
    TOnLoadError OnLoadError; // engine UI
    TOnLoadingStateChange OnLoadingStateChange; // engine UI
    TOnLoadStart OnLoadStart; // engine UI
    TOnRenderProcessTerminated OnRenderProcessTerminated; // engine UI
    TOnAddressChange OnAddressChange; // engine UI
    TOnDocumentOriginChange OnDocumentOriginChange; // engine UI
    TOnTitleChange OnTitleChange; // engine UI
    TOnPageNotification OnPageNotification; // engine UI
    TOnFullScreenModeChange OnFullScreenModeChange; // engine UI
    TOnPreKeyEvent OnPreKeyEvent; // engine UI
    TOnKeyEvent OnKeyEvent; // engine UI
    TOnBeforeContextMenu OnBeforeContextMenu; // engine UI
    TOnBeforeDownload OnBeforeDownload; // engine UI
    TOnDownloadUpdated OnDownloadUpdated; // engine UI
    TOnCertificateError OnCertificateError; // engine UI
    TOnPdfPrintFinished OnPdfPrintFinished; // engine UI
    TOnZoomGesture OnZoomGesture; // engine UI
    TOnFindResult OnFindResult; // engine UI
    TOnBeforeResourceLoad OnBeforeResourceLoad; // engine IO
    TOnResourceResponse OnResourceResponse; // engine IO

    // ^Backend entry points. Each is called on the thread its event belongs to.
    void RaiseAfterCreated(const ICefBrowserRef& browser);
    // Returns the action the backend carries out: close the window, wait for the host, or nothing.
    TCefCloseBrowserAction RaiseClose(const ICefBrowserRef& browser);
    void RaiseBeforeClose(const ICefBrowserRef& browser);
    void RaiseLoadEnd(const ICefBrowserRef& browser, const ICefFrame* frame, int httpStatusCode);
    void RaiseLoadError(const ICefBrowserRef& browser, const ICefFrame* frame, int errorCode,
                        const QString& errorText, const QString& failedUrl);
    void RaiseLoadingStateChange(const ICefBrowserRef& browser, bool isLoading, bool canGoBack, bool canGoForward);
    void RaiseLoadStart(const ICefBrowserRef& browser, const ICefFrame* frame);
    void RaiseRenderProcessTerminated(const ICefBrowserRef& browser, TCefTerminationStatus status);
    void RaiseAddressChange(const ICefBrowserRef& browser, const ICefFrame* frame, const QString& url);
    void RaiseDocumentOriginChange(const ICefBrowserRef& browser, const QString& origin);
    void RaiseTitleChange(const ICefBrowserRef& browser, const QString& title);
    void RaisePageNotification(const ICefBrowserRef& browser, const QString& title, const QString& body);
    void RaiseFullScreenModeChange(const ICefBrowserRef& browser, bool fullscreen);
    // Returns Result; isKeyboardShortcut is written through.
    bool RaisePreKeyEvent(const ICefBrowserRef& browser, const TCefKeyEvent* event, const TMsg* osEvent,
                          bool& isKeyboardShortcut);
    bool RaiseKeyEvent(const ICefBrowserRef& browser, const TCefKeyEvent* event, const TMsg* osEvent);
    void RaiseBeforeContextMenu(const ICefBrowserRef& browser, const ICefFrame* frame,
                                const ICefContextMenuParams* params, ICefMenuModel* model);
    void RaiseBeforeDownload(const ICefBrowserRef& browser, const ICefDownloadItem* item,
                             const QString& suggestedName, ICefBeforeDownloadCallback* callback);
    void RaiseDownloadUpdated(const ICefBrowserRef& browser, const ICefDownloadItem* item,
                              ICefDownloadItemCallback* callback);
    // Returns Result: true lets the load go on despite the error.
    bool RaiseCertificateError(const ICefBrowserRef& browser, int certError, const QString& requestUrl,
                               const ICefSslInfo* sslInfo, ICefRequestCallback* callback);
    void RaisePdfPrintFinished(bool ok);
    void RaiseZoomGesture(const ICefBrowserRef& browser, bool zoomIn);
    void RaiseFindResult(const ICefBrowserRef& browser, int count, int activeMatchOrdinal);
    TCefReturnValue RaiseBeforeResourceLoad(const ICefBrowserRef& browser, const ICefFrame* frame,
                                            const ICefRequest* request, ICefRequestCallback* callback);
    bool RaiseResourceResponse(const ICefBrowserRef& browser, const ICefFrame* frame,
                               const ICefRequest* request, const ICefResponse* response);

    // The main browser, while it lives. Any thread.
    ICefBrowserRef MainBrowser() const;
    // Main thread: the engine has started and gives the component its side, once, if it had none.
    void AttachBackend(std::unique_ptr<ChromiumBackend> backend);

private:
    void applyZoom();
    void moveZoom(ZoomMove move);

    // Set on the main thread, at the making or once by AttachBackend, always before the browser can
    // be ready; other threads reach it only through operations that find BrowserReady() first,
    // whose store (on the engine UI thread, from the backend) comes after the set.
    std::unique_ptr<ChromiumBackend> m_backend;
    QVariantMap m_preferences; // main thread
    std::atomic<bool> m_ready { false }; // written on the engine UI thread, read anywhere
    std::atomic<bool> m_closing { false }; // written on the engine UI thread
    std::atomic<int> m_mainBrowserId { 0 }; // written on the engine UI thread
    std::atomic<bool> m_creationRequested { false }; // main thread writes, engine UI reads
    mutable std::mutex m_browserLock; // guards m_mainBrowser
    ICefBrowserRef m_mainBrowser;
    int m_zoomIndex = kDefaultZoomIndex; // main thread
    // By browser id, a pop-up's own zoom step while the pop-up lives. Main thread, but the entry
    // goes on the engine UI thread with its browser (RaiseBeforeClose).
    mutable std::mutex m_popupZoomLock;
    std::map<int, int> m_popupZoomIndex;
};
