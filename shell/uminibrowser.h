// The shell window: hosts the browser, covers it with a loading overlay until the first load,
// follows the page's title and full-screen mode, and hands each engine event and message to the
// part that owns the concern: the downloads, renderer recovery, the network's return, the page
// bars, the first-load watch, the closing sequence, the browser keys and the settings menu.
#pragma once

#include "engine/tcefwindowparent.h"
#include "engine/tchromium.h"
#include "engine/update_throttle.h"
#include "policies/browser_keys.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <memory>

class ApplicationEventsHook;
class BrowserKeys;
class ClosingSequence;
class DiskSpaceWarning;
class DownloadQueue;
class FirstLoadWatch;
class NetworkReturn;
class PageBars;
class RendererRecovery;
class SettingsMenu;
class TFullScreenHint;
class TNotificationStrip;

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
    DiskSpaceWarning* DiskSpaceWarning1;
    QPointer<TFullScreenHint> FullScreenHint1; // over the page's top while it is in full screen
    QPointer<TNotificationStrip> NotificationStrip1; // above the main page once a notification had no service; the page's window owns it

    // ^The parts, each owning its concern's state. Made with the window, gone with it.
    std::unique_ptr<ClosingSequence> ClosingSequence1; // the closing flags FExitConfirmed, FBrowserGone
    std::unique_ptr<DownloadQueue> DownloadQueue1; // PendingOpenList, made in FormCreate
    std::unique_ptr<RendererRecovery> RendererRecovery1;
    std::unique_ptr<NetworkReturn> NetworkReturn1;
    std::unique_ptr<PageBars> PageBars1;
    std::unique_ptr<FirstLoadWatch> FirstLoadWatch1; // Timer4, the first load's limit
    std::unique_ptr<SettingsMenu> SettingsMenu1; // PopupMenu1, SaveDialog1
    std::unique_ptr<BrowserKeys> BrowserKeys1;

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
    void LoadEndMsg(bool answered);
    void AddressChangeMsg(int browserId, const QString& url);
    void DocumentOriginMsg(int browserId, const QString& origin);
    void PageNotificationMsg(const QString& text);
    // A browser (main or pop-up) has closed: what the parts keep of it goes.
    void BrowserClosedMsg(int browserId);
    // The designed size where the screen holds it with the frame, else what fits; centred, the title
    // bar on the screen.
    void FitToScreen();
    // The session ends or the client was told to stop: close in order without the question.
    void CloseWithoutQuestion();
    // A page's title holds back for the caption's next turn (titles come a few a second at most).
    bool CaptionUpdateWaiting() const { return m_captionUpdates.waiting(); }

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
    void Chromium1PageNotification(TChromium* Sender, const ICefBrowserRef& browser, const QString& title,
                                   const QString& body);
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
    void Chromium1DocumentOriginChange(TChromium* Sender, const ICefBrowserRef& browser, const QString& origin);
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

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void createControls();
    void createParts();
    void connectChromiumEvents();
    void handleShellMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, const QString& text);
    // The window manager has framed the window (it moves the window into its frame): fit once more
    // with the frame known.
    void fitToFrameOnce();
    // Leaving: a browser asked for and not yet begun is given up. True when no browser is to be
    // waited for.
    bool dropBrowserCreation();

    std::unique_ptr<ApplicationEventsHook> ApplicationEvents1;
    QIcon m_applicationIcon; // written in the constructor, read on the engine UI thread
    bool m_shown = false;
    bool m_fittedToFrame = false; // fitted again once the window manager framed the window
    bool m_pageFullScreen = false; // the main page has the screen
    QRect m_geometryBeforeFullScreen; // where the window was, to go back there
    QString m_mainPageAddress; // the main browser's address, fully encoded
    bool m_creationAccepted = false;
    UpdateThrottle m_captionUpdates; // the page's titles on their way to the caption
};
