// The shell window: hosts the browser, covers it with a loading overlay until the first load,
// follows the page's title and full-screen mode, asks before leaving and closes the browser in
// order, saves and opens downloads, applies the key, menu and certificate policies, and offers
// the settings menu.
#pragma once

#include "engine/tcefwindowparent.h"
#include "engine/tchromium.h"
#include "engine/update_throttle.h"
#include "policies/browser_keys.h"
#include "policies/download_origin.h"
#include "policies/partial_download_record.h"
#include "policies/renderer_crash.h"
#include "shell/download_strip.h"
#include "shell/save_dialog.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class ApplicationEventsHook;
class DiskSpaceWarning;
class DownloadFailureBox;
class TExternalSiteStrip;
class TFindBar;
class TFullScreenHint;
class TReconnectWatch;

// A first load (the overlay still up) that has had no answer in this time is given up as timed
// out, so the failover tries the next host. Later loads have no limit.
inline constexpr int kFirstLoadResponseLimitMs = 30000;

// Finished downloads waiting to be opened: the engine UI thread appends, the main-thread timer
// takes from the end. Every access holds PendingOpenLock.
using TPendingOpenList = std::vector<std::string>;

// Main thread, except the Chromium1* handlers, which run on the engine thread their event
// belongs to and touch no widget.
class TMiniBrowserFrm : public QWidget {
    Q_OBJECT
public:
    explicit TMiniBrowserFrm(QWidget* parent = nullptr);
    ~TMiniBrowserFrm() override;

    // ^Controls, in creation order (later siblings lie above earlier ones).
    QFrame* NavControlPnl;
    QFrame* NavButtonPnl;
    QFrame* ConfigPnl;
    QPushButton* ConfigBtn;
    TCEFWindowParent* CEFWindowParent1; // null once freed while closing
    QLabel* Panel1; // the loading overlay
    std::unique_ptr<TChromium> Chromium1;
    QTimer* Timer1; // browser-creation retry
    QTimer* Timer2; // opens finished downloads
    QTimer* Timer3; // hides the overlay
    QTimer* Timer4; // gives up a first load that has no answer
    QMenu* PopupMenu1;
    QAction* DevTools1;
    QAction* Print1;
    QAction* PrintinPDF1;
    QMenu* Zoom1;
    QAction* Inczoom1;
    QAction* Deczoom1;
    QAction* Resetzoom1;
    QAction* Memoryinfo1;
    std::unique_ptr<TSaveDialog> SaveDialog1;
    TDownloadStrip* DownloadStrip1 = nullptr; // made when a download first reports (DownloadStrip())
    std::unique_ptr<DownloadFailureBox> DownloadFailures1;
    DiskSpaceWarning* DiskSpaceWarning1;
    QPointer<TFullScreenHint> FullScreenHint1; // over the page's top while it is in full screen
    TReconnectWatch* ReconnectWatch1 = nullptr; // made when a page first fails for want of the network

    // ^Closing flags. FExitConfirmed: main thread. FBrowserGone: written on the engine UI thread
    // before the WM_CLOSE that makes the main thread read it.
    bool FExitConfirmed = false;
    std::atomic<bool> FBrowserGone { false };

    // ^Waits, lowered by tests. Main thread.
    int FirstLoadResponseLimitMs; // a main-frame answer, until the service has answered once
    int RendererReloadDelayMs; // the pause before a crashed page loads again

    // ^Downloads waiting to be opened.
    std::unique_ptr<TPendingOpenList> PendingOpenList;
    std::mutex PendingOpenLock;
    // Opens a finished download that is safe to open; tests replace it. Main thread.
    std::function<void(const std::string& path)> OpenFinishedDownload;
    // Milliseconds of a steady clock for the caps on opens; tests replace it. Main thread.
    std::function<int64_t()> OpenClockMs;

    // ^Window handlers (main thread).
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool& CanClose);
    void FormDestroy();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void BrowserCreatedMsg();
    void BrowserDestroyMsg();
    void PdfDoneMsg(intptr_t lParam);
    void WMMove();
    void WMEnterMenuLoop(uintptr_t wParam);
    void WMExitMenuLoop(uintptr_t wParam);
    void ApplyTitle(const QString& title);
    void ApplyFullScreen(bool fullscreen);
    void StartOverlayHide();
    void LoadingMsg(bool isLoading);
    void ResponseMsg();
    void LoadEndMsg(bool answered);
    void Timer4Timer();
    // The main page failed to load for want of the network and shows the error: its host is
    // watched, and the page loaded again once the host takes connections.
    void NetworkFailedMsg(const QString& failedUrl);
    void Reconnected();
    void StopReconnectWatch();
    void RendererGoneMsg(int browserId);
    // Download reports queued by the engine handlers reach the strip and the failure box.
    void DownloadsChangedMsg();
    // At start: partial files a hard-stopped run of this profile left in the download folder go.
    void RemoveLeftoverPartialDownloads();
    // The answer to "<host> 想要下载多个文件": the downloads waiting on it go on or are cancelled,
    // and so are the page's later ones.
    void AnswerDownloadQuestion(bool allow);
    // The user loads the page again: it starts afresh, and what waited on its question is cancelled.
    void ForgetDownloadQuestion();
    // The designed size where the screen holds it with the frame, else what fits; centred, the title
    // bar on the screen.
    void FitToScreen();
    // A browser key the page left, or the wheel's zoom, carried out for that browser.
    void BrowserKeyMsg(BrowserKeyCommand command, int browserId);
    // The strip naming a host outside the service, and the find bar, of one browser.
    void AddressChangeMsg(int browserId, const QString& url);
    void OpenFindBar(int browserId);
    void FindResultMsg(int browserId, const QString& result);
    void ShowPageBarsForFullScreen(bool fullscreen);
    // The session ends or the client was told to stop: close in order without the question.
    void CloseWithoutQuestion();

    // ^Settings menu (main thread).
    void ConfigBtnClick();
    void Print1Click();
    void PrintinPDF1Click();
    void Inczoom1Click();
    void Deczoom1Click();
    void Resetzoom1Click();
    void Memoryinfo1Click();

    // ^Application message hook (main thread): Handled drops the message.
    void ApplicationEvents1Message(const TMsg& Msg, bool& Handled);

    // ^Engine handlers (engine UI thread; the two resource handlers on the engine IO thread).
    void Chromium1AfterCreated(TChromium* Sender, const ICefBrowserRef& browser);
    void Chromium1Close(TChromium* Sender, const ICefBrowserRef& browser, TCefCloseBrowserAction& aAction);
    void Chromium1BeforeClose(TChromium* Sender, const ICefBrowserRef& browser);
    void Chromium1LoadEnd(TChromium* Sender, const ICefBrowserRef& browser, const ICefFrame* frame,
                          int httpStatusCode);
    void Chromium1LoadError(TChromium* Sender, const ICefBrowserRef& browser, const ICefFrame* frame,
                            int errorCode, const QString& errorText, const QString& failedUrl);
    void Chromium1LoadingStateChange(TChromium* Sender, const ICefBrowserRef& browser, bool isLoading,
                                     bool canGoBack, bool canGoForward);
    void Chromium1LoadStart(TChromium* Sender, const ICefBrowserRef& browser, const ICefFrame* frame);
    void Chromium1RenderProcessTerminated(TChromium* Sender, const ICefBrowserRef& browser,
                                          TCefTerminationStatus status);
    void Chromium1TitleChange(TChromium* Sender, const ICefBrowserRef& browser, const QString& title);
    void Chromium1FullScreenModeChange(TChromium* Sender, const ICefBrowserRef& browser, bool fullscreen);
    void Chromium1PreKeyEvent(TChromium* Sender, const ICefBrowserRef& browser, const TCefKeyEvent* event,
                              const TMsg* osEvent, bool& isKeyboardShortcut, bool& Result);
    void Chromium1KeyEvent(TChromium* Sender, const ICefBrowserRef& browser, const TCefKeyEvent* event,
                           const TMsg* osEvent, bool& Result);
    void Chromium1BeforeContextMenu(TChromium* Sender, const ICefBrowserRef& browser, const ICefFrame* frame,
                                    const ICefContextMenuParams* params, ICefMenuModel* model);
    void Chromium1BeforeDownload(TChromium* Sender, const ICefBrowserRef& browser,
                                 const ICefDownloadItem* downloadItem, const QString& suggestedName,
                                 ICefBeforeDownloadCallback* callback);
    void Chromium1DownloadUpdated(TChromium* Sender, const ICefBrowserRef& browser,
                                  const ICefDownloadItem* downloadItem, ICefDownloadItemCallback* callback);
    void Chromium1CertificateError(TChromium* Sender, const ICefBrowserRef& browser, int certError,
                                   const QString& requestUrl, const ICefSslInfo* sslInfo,
                                   ICefRequestCallback* callback, bool& Result);
    void Chromium1PdfPrintFinished(TChromium* Sender, bool aResultOK);
    void Chromium1ZoomGesture(TChromium* Sender, const ICefBrowserRef& browser, bool zoomIn);
    void Chromium1AddressChange(TChromium* Sender, const ICefBrowserRef& browser, const ICefFrame* frame,
                                const QString& url);
    void Chromium1FindResult(TChromium* Sender, const ICefBrowserRef& browser, int count, int activeMatchOrdinal);
    void Chromium1BeforeResourceLoad(TChromium* Sender, const ICefBrowserRef& browser, const ICefFrame* frame,
                                     const ICefRequest* request, ICefRequestCallback* callback,
                                     TCefReturnValue& Result);
    void Chromium1ResourceResponse(TChromium* Sender, const ICefBrowserRef& browser, const ICefFrame* frame,
                                   const ICefRequest* request, const ICefResponse* response, bool& Result);

    // The application's icon (the executable's main icon).
    static QIcon ApplicationIcon();
    // Any thread, while the application exists: looks the loading overlay's font up and measures
    // its text with it, so that Qt's font database and the font's fallback list, which every
    // thread shares, are ready when the window's first paint draws it.
    static void LookUpOverlayFont();

    // The strip of downloads, made on first use: most starts download nothing.
    TDownloadStrip* DownloadStrip();

    // The download folder beside the executable, computed anew on every request. Any thread.
    static std::string DownloadFolder();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void createControls();
    void createSettingsMenu();
    void connectChromiumEvents();
    // Leaving is decided: out of sight, the browser closing. True when no browser is to be waited for.
    bool beginLeaving();
    void handleShellMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, const QString& text);

    std::unique_ptr<ApplicationEventsHook> ApplicationEvents1;
    QIcon m_applicationIcon; // written in the constructor, read on the engine UI thread
    std::atomic<bool> m_hostPresent { true }; // CEFWindowParent1 not yet freed; read on the engine UI thread
    bool m_shown = false;
    bool m_fittedToFrame = false; // fitted again once the window manager framed the window
    // The window manager has framed the window (it moves the window into its frame): fit once more
    // with the frame known.
    void fitToFrameOnce();
    bool m_pageFullScreen = false; // the main page has the screen
    QRect m_geometryBeforeFullScreen; // where the window was, to go back there
    QString m_mainPageAddress; // the main browser's address, fully encoded
    bool m_creationAccepted = false;
    std::unordered_set<std::string> m_reservedDownloadPaths; // engine UI thread only
    // Engine UI thread: whether a new download of a page outside the service is saved now, held
    // behind the question, or refused.
    DownloadVerdict gateDownload(const ICefDownloadItem* downloadItem);
    struct PageDownloads {
        std::string host; // of the page outside the service they belong to
        DownloadGate state = DownloadGate::NoneYet;
        std::set<uint32_t> held; // paused behind the question
    };
    PageDownloads m_downloadGate; // engine UI thread decides, main thread answers; guarded
    std::mutex m_downloadGateLock;
    OpenHistory m_openHistory; // main thread
    std::unique_ptr<PartialDownloadRecord> m_partialDownloads; // made at window creation; guarded itself
    QElapsedTimer m_openClock; // main thread
    std::string m_mainPageTitle; // the main browser's page title; engine UI thread only
    UpdateThrottle m_captionUpdates; // the page's titles on their way to the caption
    // Engine UI thread: queues a download's state for the main thread.
    void postDownloadReport(const DownloadReport& report);
    std::vector<DownloadReport> m_downloadReports; // engine UI appends, main thread takes; guarded
    std::mutex m_downloadReportLock;
    bool m_serviceAnswered = false; // a main-frame load of the main browser has ended with an answer
    std::map<int, RendererCrashCount> m_rendererCrashes; // by browser id
    QElapsedTimer m_crashClock;
    std::map<int, QPointer<TExternalSiteStrip>> m_externalSiteStrips; // by browser id
    std::map<int, QPointer<TFindBar>> m_findBars; // by browser id
    QString m_reconnectUrl; // the page last watched for, and the looks made for it so far
    int m_reconnectProbes = 0;
    QPointer<QLabel> m_reconnectNote; // above the main page while its host is watched
};
