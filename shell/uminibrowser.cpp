#include "shell/uminibrowser.h"

#include "engine/cef_interfaces.h"
#include "engine/runtime_files.h"
#include "engine/startup_marks.h"
#include "engine/tcefapplication.h"
#include "policies/certificate_policy.h"
#include "policies/context_menu_policy.h"
#include "policies/key_policy.h"
#include "shell/ansi_text.h"
#include "shell/application_events.h"
#include "shell/browser_keys.h"
#include "shell/closing_sequence.h"
#include "shell/disk_space_warning.h"
#include "shell/download_queue.h"
#include "shell/first_load_watch.h"
#include "shell/full_screen_hint.h"
#include "shell/network_return.h"
#include "shell/notification_strip.h"
#include "shell/page_bars.h"
#include "shell/renderer_recovery.h"
#include "shell/settings_menu.h"
#include "shell/shell_messages.h"
#include "shell/window_fit.h"
#include "site/failover.h"
#include "site/reconnect_probe.h"
#include "site/start_address.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

namespace {
// The window's design, at 96 pixels per inch.
constexpr int kDesignWidth = 1440;
constexpr int kDesignHeight = 900;
constexpr int kNavBarHeight = 41;
constexpr int kNavButtonPanelWidth = 133;
constexpr int kConfigPanelWidth = 73;
constexpr int kOverlayWidth = 1137;
constexpr int kOverlayHeight = 361;
constexpr int kCreateRetryMs = 300;
constexpr int kOpenPollMs = 1000;
constexpr int kOverlayHideMs = 500;
const char* const kDefaultCaption = "saas云系统";

QFont pixelFont(const QString& family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Any thread.
QString overlayText()
{
    return QStringLiteral("系统载入中,请稍候......");
}

// Any thread.
QFont overlayFont()
{
    QFont font = pixelFont(QStringLiteral("微软雅黑"), 40);
    // Text this large needs no hinting, and hinting CJK text first makes the font's automatic
    // hinter measure a hundred reference glyphs: on the first paint, before the engine starts,
    // that costs some 35 ms and 1.7 MiB of the font file held in memory.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
} // namespace

void TMiniBrowserFrm::LookUpOverlayFont()
{
    QFontMetrics(overlayFont()).horizontalAdvance(overlayText());
}

QIcon TMiniBrowserFrm::ApplicationIcon()
{
    Q_INIT_RESOURCE(shell);
    // Read as the PNG it is: a file left to Qt to recognise has every image format plugin (and
    // the libraries they need) loaded to ask each whether the file is its own, on the start's
    // path before the window shows.
    QImageReader reader(QStringLiteral(":/shell/quelmarsaas.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

TMiniBrowserFrm::TMiniBrowserFrm(QWidget* parent)
    : QWidget(parent)
    , m_applicationIcon(QApplication::windowIcon().isNull() ? ApplicationIcon() : QApplication::windowIcon())
{
    setObjectName(QStringLiteral("MiniBrowserFrm"));
    createControls();
    createParts();
    connectChromiumEvents();
    ApplicationEvents1 = std::make_unique<ApplicationEventsHook>(
        [this](const TMsg& msg, bool& handled) { ApplicationEvents1Message(msg, handled); });
    FormCreate();
}

TMiniBrowserFrm::~TMiniBrowserFrm()
{
    FormDestroy();
    // The hook's callback captures this window, so it goes while the members its handler may use
    // still exist.
    ApplicationEvents1.reset();
    // The component goes before the controls its handlers would post to.
    Chromium1.reset();
}

void TMiniBrowserFrm::createControls()
{
    setWindowTitle(QString::fromUtf8(kDefaultCaption));
    setFont(pixelFont(QStringLiteral("Tahoma"), 11));
    setAutoFillBackground(true);
    FitToScreen();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    NavControlPnl = new QFrame(this);
    NavControlPnl->setObjectName(QStringLiteral("NavControlPnl"));
    NavControlPnl->setFixedHeight(kNavBarHeight);
    auto* barLayout = new QHBoxLayout(NavControlPnl);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    NavButtonPnl = new QFrame(NavControlPnl);
    NavButtonPnl->setObjectName(QStringLiteral("NavButtonPnl"));
    NavButtonPnl->setFixedWidth(kNavButtonPanelWidth);
    ConfigPnl = new QFrame(NavControlPnl);
    ConfigPnl->setObjectName(QStringLiteral("ConfigPnl"));
    ConfigPnl->setFixedWidth(kConfigPanelWidth);
    barLayout->addWidget(NavButtonPnl);
    barLayout->addStretch(1);
    barLayout->addWidget(ConfigPnl);
    ConfigBtn = new QPushButton(QStringLiteral("≡"), ConfigPnl);
    ConfigBtn->setObjectName(QStringLiteral("ConfigBtn"));
    ConfigBtn->setGeometry(40, 8, 25, 25);
    ConfigBtn->setFont(pixelFont(QStringLiteral("Arial"), 17, true));
    connect(ConfigBtn, &QPushButton::clicked, this, [this] { ConfigBtnClick(); });
    NavControlPnl->hide();
    NavControlPnl->setEnabled(false);
    layout->addWidget(NavControlPnl);

    CEFWindowParent1 = new TCEFWindowParent(this);
    CEFWindowParent1->setObjectName(QStringLiteral("CEFWindowParent1"));
    layout->addWidget(CEFWindowParent1, 1);
    setTabOrder(CEFWindowParent1, ConfigBtn);

    Panel1 = new QLabel(overlayText(), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setAutoFillBackground(true);
    Panel1->setFont(overlayFont());
    Panel1->resize(kOverlayWidth, kOverlayHeight);
    Panel1->raise();

    Chromium1 = std::make_unique<TChromium>();

    Timer1 = new QTimer(this);
    Timer1->setInterval(kCreateRetryMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer2 = new QTimer(this);
    Timer2->setInterval(kOpenPollMs);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    Timer2->start();
    Timer3 = new QTimer(this);
    Timer3->setInterval(kOverlayHideMs);
    connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
    DiskSpaceWarning1 = new DiskSpaceWarning(this);
}

void TMiniBrowserFrm::createParts()
{
    TChromium& chromium = *Chromium1;
    ClosingSequence1 = std::make_unique<ClosingSequence>(*this, chromium, [this] { return dropBrowserCreation(); });
    RendererRecovery1 = std::make_unique<RendererRecovery>(chromium, *ClosingSequence1);
    NetworkReturn1 = std::make_unique<NetworkReturn>(chromium, *ClosingSequence1, this);
    PageBars1 = std::make_unique<PageBars>(chromium);
    FirstLoadWatch1 = std::make_unique<FirstLoadWatch>(chromium, *ClosingSequence1);
    SettingsMenu1 = std::make_unique<SettingsMenu>(chromium, this);
    // Queued, so the menu has closed before a dialog or a print starts.
    connect(SettingsMenu1->Print1, &QAction::triggered, this, [this] { Print1Click(); }, Qt::QueuedConnection);
    connect(SettingsMenu1->PrintinPDF1, &QAction::triggered, this, [this] { PrintinPDF1Click(); },
            Qt::QueuedConnection);
    connect(SettingsMenu1->Inczoom1, &QAction::triggered, this, [this] { Inczoom1Click(); });
    connect(SettingsMenu1->Deczoom1, &QAction::triggered, this, [this] { Deczoom1Click(); });
    connect(SettingsMenu1->Resetzoom1, &QAction::triggered, this, [this] { Resetzoom1Click(); });
    connect(SettingsMenu1->Memoryinfo1, &QAction::triggered, this, [this] { Memoryinfo1Click(); },
            Qt::QueuedConnection);
}

void TMiniBrowserFrm::connectChromiumEvents()
{
    using namespace std::placeholders;
    TChromium& c = *Chromium1;
    c.OnAfterCreated = std::bind(&TMiniBrowserFrm::Chromium1AfterCreated, this, _1, _2);
    c.OnClose = std::bind(&TMiniBrowserFrm::Chromium1Close, this, _1, _2, _3);
    c.OnBeforeClose = std::bind(&TMiniBrowserFrm::Chromium1BeforeClose, this, _1, _2);
    c.OnLoadEnd = std::bind(&TMiniBrowserFrm::Chromium1LoadEnd, this, _1, _2, _3, _4);
    c.OnLoadError = std::bind(&TMiniBrowserFrm::Chromium1LoadError, this, _1, _2, _3, _4, _5, _6);
    c.OnLoadingStateChange = std::bind(&TMiniBrowserFrm::Chromium1LoadingStateChange, this, _1, _2, _3, _4, _5);
    c.OnLoadStart = std::bind(&TMiniBrowserFrm::Chromium1LoadStart, this, _1, _2, _3);
    c.OnRenderProcessTerminated = std::bind(&TMiniBrowserFrm::Chromium1RenderProcessTerminated, this, _1, _2, _3);
    c.OnTitleChange = std::bind(&TMiniBrowserFrm::Chromium1TitleChange, this, _1, _2, _3);
    c.OnPageNotification = std::bind(&TMiniBrowserFrm::Chromium1PageNotification, this, _1, _2, _3, _4);
    c.OnFullScreenModeChange = std::bind(&TMiniBrowserFrm::Chromium1FullScreenModeChange, this, _1, _2, _3);
    c.OnPreKeyEvent = std::bind(&TMiniBrowserFrm::Chromium1PreKeyEvent, this, _1, _2, _3, _4, _5, _6);
    c.OnKeyEvent = std::bind(&TMiniBrowserFrm::Chromium1KeyEvent, this, _1, _2, _3, _4, _5);
    c.OnBeforeContextMenu = std::bind(&TMiniBrowserFrm::Chromium1BeforeContextMenu, this, _1, _2, _3, _4, _5);
    c.OnBeforeDownload = std::bind(&TMiniBrowserFrm::Chromium1BeforeDownload, this, _1, _2, _3, _4, _5);
    c.OnDownloadUpdated = std::bind(&TMiniBrowserFrm::Chromium1DownloadUpdated, this, _1, _2, _3, _4);
    c.OnCertificateError = std::bind(&TMiniBrowserFrm::Chromium1CertificateError, this, _1, _2, _3, _4, _5, _6, _7);
    c.OnPdfPrintFinished = std::bind(&TMiniBrowserFrm::Chromium1PdfPrintFinished, this, _1, _2);
    c.OnZoomGesture = std::bind(&TMiniBrowserFrm::Chromium1ZoomGesture, this, _1, _2, _3);
    c.OnAddressChange = std::bind(&TMiniBrowserFrm::Chromium1AddressChange, this, _1, _2, _3, _4);
    c.OnDocumentOriginChange = std::bind(&TMiniBrowserFrm::Chromium1DocumentOriginChange, this, _1, _2, _3);
    c.OnFindResult = std::bind(&TMiniBrowserFrm::Chromium1FindResult, this, _1, _2, _3, _4);
    c.OnBeforeResourceLoad = std::bind(&TMiniBrowserFrm::Chromium1BeforeResourceLoad, this, _1, _2, _3, _4, _5, _6);
    c.OnResourceResponse = std::bind(&TMiniBrowserFrm::Chromium1ResourceResponse, this, _1, _2, _3, _4, _5, _6);
}

// ^Creation, showing and hosting

void TMiniBrowserFrm::FormCreate()
{
    // Centred by the window's designed outer size: top 269, left 151.
    Panel1->move((kDesignWidth - kOverlayWidth) / 2, (kDesignHeight - kOverlayHeight) / 2);
    // PendingOpenList with the queue; partial files a hard-stopped run left go before any download.
    DownloadQueue1 = std::make_unique<DownloadQueue>(*Chromium1, this);
    BrowserKeys1 = std::make_unique<BrowserKeys>(*Chromium1, *ClosingSequence1, *DownloadQueue1, *SettingsMenu1,
                                                 *PageBars1);
    BuildStartURL(Narrow(ExecutablePath()));
    Chromium1->InitialAddress = Widen(StartURL);
}

void TMiniBrowserFrm::FormShow()
{
    // Set before the browser is asked for, so that its first page already runs under them. With
    // this policy WebRTC sends UDP only through a proxy that supports it and otherwise falls back
    // to TCP.
    Chromium1->SetPreference(QStringLiteral("webrtc.ip_handling_policy"), QStringLiteral("disable_non_proxied_udp"));
    Chromium1->SetPreference(QStringLiteral("webrtc.multiple_routes_enabled"), false);
    Chromium1->SetPreference(QStringLiteral("webrtc.nonproxied_udp_enabled"), false);
    // True means only that the request was accepted; the browser exists when Chromium1AfterCreated
    // reports it. A refusal is tried again after 300 ms.
    if (Chromium1->CreateBrowser(CEFWindowParent1))
        m_creationAccepted = true;
    else
        Timer1->start();
}

void TMiniBrowserFrm::Timer1Timer()
{
    // The timer repeats, so it is stopped first and started again only after a refusal; each wait
    // then counts from the end of an attempt.
    Timer1->stop();
    if (Chromium1->CreateBrowser(CEFWindowParent1))
        m_creationAccepted = true;
    else if (!Chromium1->BrowserReady())
        Timer1->start();
}

void TMiniBrowserFrm::FitToScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen to measure, the design size is taken as it is and the position is left to the
    // window system.
    if (!screen) {
        resize(kDesignWidth, kDesignHeight);
        return;
    }
    // The frame is known once the window manager has put it around the window; before, none.
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    // Each margin is the distance between like edges, so QRect's right() being left + width - 1
    // cancels out: a client from 108 to 1547 in a frame from 100 to 1555 gives 8 on both sides.
    // Before the window is framed both rectangles are equal and the margins are 0.
    const FrameMargins margins { client.left() - frame.left(), client.top() - frame.top(),
                                 frame.right() - client.right(), frame.bottom() - client.bottom() };
    const QRect area = screen->availableGeometry();
    const PlacementRect placed
        = FitMainWindow(kDesignWidth, kDesignHeight, margins, { area.x(), area.y(), area.width(), area.height() });
    // Qt's resize counts without the frame and its move with it, so placed has to hold a client
    // size and a frame position.
    resize(placed.width, placed.height);
    move(placed.x, placed.y);
}

void TMiniBrowserFrm::fitToFrameOnce()
{
    // Only the normal window of the first showing: after that, where the window is is the user's.
    if (m_fittedToFrame || !m_shown || isMaximized() || isFullScreen() || m_pageFullScreen
        || frameGeometry() == geometry())
        return;
    // Set before the fit, because the move in FitToScreen can bring moveEvent back here; the flag
    // ends that second call at once.
    m_fittedToFrame = true;
    FitToScreen();
}

void TMiniBrowserFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window is shown again after each border change; the browser is asked for once.
    if (!m_shown) {
        // Set before FormShow, so that a show event arriving during it cannot ask for a second
        // browser.
        m_shown = true;
        FormShow();
    }
}

void TMiniBrowserFrm::Chromium1AfterCreated(TChromium* /*Sender*/, const ICefBrowserRef& browser)
{
    // The main browser's follow-up touches widgets and has to be posted; any other browser just
    // gets its icon, which can be set from this thread.
    if (Chromium1->IsMainBrowser(browser))
        PostMessage(this, WM_SHELL_BROWSER_CREATED, 0, 0);
    else
        Chromium1->SetBrowserWindowIcon(browser, m_applicationIcon);
}

void TMiniBrowserFrm::BrowserCreatedMsg()
{
    if (CEFWindowParent1)
        CEFWindowParent1->FitBrowserWindow();
    NavControlPnl->setEnabled(true);
    // As in a browser, the page has the keyboard from the start: its keys (Ctrl+P, F5...) work
    // without a click into it first.
    Chromium1->FocusBrowser(Chromium1->MainBrowserId());
    // Leaving was confirmed while the browser was being created: close it now that it exists.
    if (ClosingSequence1->FExitConfirmed)
        Chromium1->RequestBrowserClose(true);
}

// ^Overlay, caption and full screen

void TMiniBrowserFrm::Chromium1LoadEnd(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                       const ICefFrame* /*frame*/, int httpStatusCode)
{
    // A status of 0 is a load that no server answered (it failed below HTTP).
    const bool answered = browser && !browser->is_popup() && httpStatusCode != 0;
    // One mark per process, for whichever load ends first in any browser or frame: exchange
    // returns the old value, so only the first call sees false. A plain bool is enough because the
    // handler runs on the engine UI thread alone.
    static bool firstLoadMarked = false;
    if (!std::exchange(firstLoadMarked, true))
        StartupMark("first load finished");
    // Loads of popups and loads without an answer are posted too, with wParam 0, so the main
    // thread hears of each end.
    PostMessage(this, WM_SHELL_LOAD_END, answered ? 1 : 0, 0);
}

void TMiniBrowserFrm::StartOverlayHide()
{
    // Starting a running QTimer begins its interval again, so without the isActive test frequent
    // calls could keep pushing the 500 ms back and the overlay would stay.
    if (Panel1->isVisible() && !Timer3->isActive())
        Timer3->start();
}

void TMiniBrowserFrm::Timer3Timer()
{
    Panel1->hide();
    // Timer3 repeats, so it would fire every 500 ms if it were not stopped here.
    Timer3->stop();
}

void TMiniBrowserFrm::Chromium1TitleChange(TChromium* /*Sender*/, const ICefBrowserRef& browser, const QString& title)
{
    if (!Chromium1->IsMainBrowser(browser))
        return;
    DownloadQueue1->NoteMainPageTitle(Narrow(title));
    PostMessage(this, WM_SHELL_TITLE_CHANGE, 0, 0, title);
}

void TMiniBrowserFrm::ApplyTitle(const QString& title)
{
    SettingsMenu1->NoteMainPageTitle(title);
    // A few captions a second at most, the page's last title last: each caption is a round of the
    // window system and a redraw of the window manager's frame.
    m_captionUpdates.post([this, title] { setWindowTitle(title.isEmpty() ? QString::fromUtf8(kDefaultCaption) : title); });
}

void TMiniBrowserFrm::Chromium1FullScreenModeChange(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                                    bool fullscreen)
{
    if (Chromium1->IsMainBrowser(browser))
        PostMessage(this, WM_SHELL_FULLSCREEN, fullscreen ? 1 : 0, 0);
}

void TMiniBrowserFrm::ApplyFullScreen(bool fullscreen)
{
    // The window system's full-screen state: the window covers the whole screen, panels included.
    // Only the window's state changes; the host control and the browser's window in it stay.
    if (fullscreen) {
        if (!m_pageFullScreen)
            m_geometryBeforeFullScreen = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
        m_pageFullScreen = true;
        NavControlPnl->hide();
        PageBars1->ShowForFullScreen(true);
        showFullScreen();
        activateWindow();
        // Whose page has the screen, and how to leave it; a page outside the service is named
        // again whenever the pointer goes to the top edge.
        const PageBars::ShownSite site = PageBars1->SiteShown(Chromium1->MainBrowserId());
        if (!FullScreenHint1) {
            FullScreenHint1 = new TFullScreenHint(nullptr);
            Chromium1->PlaceBar(Chromium1->MainBrowserId(), FullScreenHint1, bpOverPageTopRight);
        }
        if (FullScreenHint1)
            FullScreenHint1->Enter(site.host, site.outside);
    } else {
        const bool wasFullScreen = m_pageFullScreen;
        m_pageFullScreen = false;
        if (FullScreenHint1)
            FullScreenHint1->Leave();
        showNormal();
        // Back where it was, in the normal state.
        if (wasFullScreen && m_geometryBeforeFullScreen.isValid())
            setGeometry(m_geometryBeforeFullScreen);
        activateWindow();
        NavControlPnl->show();
        PageBars1->ShowForFullScreen(false);
    }
}

// ^Moves and menu loops

void TMiniBrowserFrm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    fitToFrameOnce();
    WMMove();
}

void TMiniBrowserFrm::WMMove()
{
    // The component is missing until createControls has made it and again after the destructor's
    // reset; a move at either time is ignored.
    if (Chromium1)
        Chromium1->NotifyHostMoved();
}

void TMiniBrowserFrm::WMEnterMenuLoop(uintptr_t wParam)
{
    // As in Win32, wParam is 0 for a menu of the window itself and nonzero for a tracked popup
    // menu, which is passed over here. WMExitMenuLoop makes the same test, so each loop that
    // switches the state on also switches it off.
    if (wParam == 0 && GlobalCEFApp)
        GlobalCEFApp->SetModalLoop(true);
}

void TMiniBrowserFrm::WMExitMenuLoop(uintptr_t wParam)
{
    if (wParam == 0 && GlobalCEFApp)
        GlobalCEFApp->SetModalLoop(false);
}

// ^Posted messages

bool TMiniBrowserFrm::event(QEvent* event)
{
    // The number is registered at run time for ShellMessageEvent, which is what makes the cast
    // below valid. Qt deletes the event after delivery, so a method that needs the text later has
    // to keep its own copy.
    if (event->type() == ShellMessageEvent::eventType()) {
        const auto* message = static_cast<ShellMessageEvent*>(event);
        handleShellMessage(message->message, message->wParam, message->lParam, message->text);
        return true;
    }
    return QWidget::event(event);
}

void TMiniBrowserFrm::handleShellMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, const QString& text)
{
    switch (message) {
    case WM_SHELL_BROWSER_CREATED: BrowserCreatedMsg(); break;
    case WM_SHELL_DESTROY_HOST: BrowserDestroyMsg(); break;
    case WM_SHELL_PDF_DONE: PdfDoneMsg(lParam); break;
    case WM_SHELL_TITLE_CHANGE: ApplyTitle(text); break;
    case WM_SHELL_LOAD_END: LoadEndMsg(wParam != 0); break;
    case WM_SHELL_LOADING: LoadingMsg(wParam != 0); break;
    case WM_SHELL_NETWORK_FAILED: NetworkReturn1->NetworkFailed(text); break;
    case WM_SHELL_RESPONSE: FirstLoadWatch1->Answered(); break;
    case WM_SHELL_RENDERER_GONE: RendererRecovery1->RendererGone(static_cast<int>(wParam)); break;
    case WM_SHELL_DOWNLOADS_CHANGED: DownloadQueue1->ApplyReports(); break;
    case WM_SHELL_ADDRESS_CHANGE: AddressChangeMsg(static_cast<int>(wParam), text); break;
    case WM_SHELL_DOCUMENT_ORIGIN: DocumentOriginMsg(static_cast<int>(wParam), text); break;
    case WM_SHELL_PAGE_NOTIFICATION: PageNotificationMsg(text); break;
    case WM_SHELL_FIND_RESULT: PageBars1->FindResult(static_cast<int>(wParam), text); break;
    case WM_SHELL_BROWSER_KEY:
        BrowserKeys1->Carry(static_cast<BrowserKeyCommand>(wParam), static_cast<int>(lParam));
        break;
    case WM_SHELL_BROWSER_CLOSED: BrowserClosedMsg(static_cast<int>(wParam)); break;
    case WM_SHELL_FULLSCREEN: ApplyFullScreen(wParam != 0); break;
    case WM_ENTERMENULOOP: WMEnterMenuLoop(wParam); break;
    case WM_EXITMENULOOP: WMExitMenuLoop(wParam); break;
    case WM_CLOSE: close(); break;
    default: break;
    }
}

// ^Closing

void TMiniBrowserFrm::closeEvent(QCloseEvent* event)
{
    bool canClose = false;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    // The main window's close ends the message loop.
    QCoreApplication::exit(0);
}

void TMiniBrowserFrm::FormCloseQuery(bool& CanClose)
{
    ClosingSequence1->CloseQuery(CanClose);
}

bool TMiniBrowserFrm::dropBrowserCreation()
{
    if (m_creationAccepted && !Chromium1->CancelBrowserCreation())
        return false;
    Timer1->stop();
    return true;
}

void TMiniBrowserFrm::CloseWithoutQuestion()
{
    ClosingSequence1->CloseWithoutQuestion();
}

void TMiniBrowserFrm::Chromium1Close(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                     TCefCloseBrowserAction& aAction)
{
    if (browser)
        ClosingSequence1->BrowserClosing(browser->get_identifier(), aAction);
}

void TMiniBrowserFrm::BrowserDestroyMsg()
{
    ClosingSequence1->HostFreed();
    delete CEFWindowParent1;
    CEFWindowParent1 = nullptr;
}

void TMiniBrowserFrm::Chromium1BeforeClose(TChromium* /*Sender*/, const ICefBrowserRef& browser)
{
    if (browser)
        PostMessage(this, WM_SHELL_BROWSER_CLOSED, static_cast<uintptr_t>(browser->get_identifier()), 0);
    ClosingSequence1->BrowserClosed();
}

void TMiniBrowserFrm::BrowserClosedMsg(int browserId)
{
    RendererRecovery1->BrowserClosed(browserId);
    PageBars1->BrowserClosed(browserId);
}

void TMiniBrowserFrm::FormDestroy()
{
    Timer2->stop();
    DownloadQueue1->ReleasePendingOpens();
}

// ^The first load's watch and the network's return

void TMiniBrowserFrm::Chromium1LoadingStateChange(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                                  bool isLoading, bool /*canGoBack*/, bool /*canGoForward*/)
{
    // The first load starts before the browser is reported created: it is told by not being a pop-up.
    if (browser && !browser->is_popup())
        PostMessage(this, WM_SHELL_LOADING, isLoading ? 1 : 0, 0);
}

void TMiniBrowserFrm::Chromium1LoadStart(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                         const ICefFrame* frame)
{
    if (browser && !browser->is_popup() && (!frame || frame->is_main()))
        PostMessage(this, WM_SHELL_RESPONSE, 0, 0);
}

void TMiniBrowserFrm::LoadingMsg(bool isLoading)
{
    // A new load of the main page (the user's, or the one after the network came back): the error
    // is no longer shown.
    if (isLoading)
        NetworkReturn1->StopWatching();
    FirstLoadWatch1->Loading(isLoading);
}

void TMiniBrowserFrm::LoadEndMsg(bool answered)
{
    FirstLoadWatch1->LoadEnded(answered);
    if (answered)
        NetworkReturn1->ServiceAnswered();
    StartOverlayHide();
}

void TMiniBrowserFrm::Chromium1RenderProcessTerminated(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                                       TCefTerminationStatus status)
{
    if (browser)
        PostMessage(this, WM_SHELL_RENDERER_GONE, static_cast<uintptr_t>(browser->get_identifier()), status);
}

// ^Page bars and browser keys

void TMiniBrowserFrm::Chromium1AddressChange(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                             const ICefFrame* frame, const QString& url)
{
    if (browser && (!frame || frame->is_main()))
        PostMessage(this, WM_SHELL_ADDRESS_CHANGE, browser->get_identifier(), 0, url);
}

void TMiniBrowserFrm::AddressChangeMsg(int browserId, const QString& url)
{
    if (ClosingSequence1->FExitConfirmed)
        return;
    const bool main = browserId == Chromium1->MainBrowserId();
    if (main)
        m_mainPageAddress = url;
    // The main page in full screen (the window frameless) shows its strip once it leaves.
    PageBars1->AddressChanged(browserId, url, main && m_pageFullScreen);
}

void TMiniBrowserFrm::Chromium1DocumentOriginChange(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                                    const QString& origin)
{
    if (browser)
        PostMessage(this, WM_SHELL_DOCUMENT_ORIGIN, browser->get_identifier(), 0, origin);
}

void TMiniBrowserFrm::DocumentOriginMsg(int browserId, const QString& origin)
{
    if (ClosingSequence1->FExitConfirmed)
        return;
    PageBars1->DocumentOriginChanged(browserId, origin, browserId == Chromium1->MainBrowserId() && m_pageFullScreen);
}

void TMiniBrowserFrm::Chromium1PageNotification(TChromium* /*Sender*/, const ICefBrowserRef& /*browser*/,
                                                const QString& title, const QString& body)
{
    // Any browser's, pop-ups' too: the strip is above the main page, which the user keeps in view.
    PostMessage(this, WM_SHELL_PAGE_NOTIFICATION, 0, 0, title.simplified() + QLatin1Char('\n') + body);
}

void TMiniBrowserFrm::PageNotificationMsg(const QString& text)
{
    if (ClosingSequence1->FExitConfirmed || !Chromium1->BrowserReady())
        return;
    if (!NotificationStrip1) {
        NotificationStrip1 = new TNotificationStrip();
        Chromium1->PlaceBar(Chromium1->MainBrowserId(), NotificationStrip1, bpAbovePage);
    }
    const int lineBreak = text.indexOf(QLatin1Char('\n'));
    NotificationStrip1->AddNotification(text.left(lineBreak), text.mid(lineBreak + 1));
}

void TMiniBrowserFrm::Chromium1FindResult(TChromium* /*Sender*/, const ICefBrowserRef& browser, int count,
                                          int activeMatchOrdinal)
{
    if (browser)
        PostMessage(this, WM_SHELL_FIND_RESULT, browser->get_identifier(), 0,
                    QStringLiteral("%1/%2").arg(activeMatchOrdinal).arg(count));
}

void TMiniBrowserFrm::Chromium1ZoomGesture(TChromium* /*Sender*/, const ICefBrowserRef& browser, bool zoomIn)
{
    if (browser) {
        const BrowserKeyCommand command = zoomIn ? BrowserKeyCommand::ZoomIn : BrowserKeyCommand::ZoomOut;
        PostMessage(this, WM_SHELL_BROWSER_KEY, static_cast<uintptr_t>(command), browser->get_identifier());
    }
}

// ^Downloads

void TMiniBrowserFrm::Chromium1BeforeDownload(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                              const ICefDownloadItem* downloadItem, const QString& suggestedName,
                                              ICefBeforeDownloadCallback* callback)
{
    DownloadQueue1->BeforeDownload(Chromium1->IsMainBrowser(browser), downloadItem, suggestedName, callback);
}

void TMiniBrowserFrm::Chromium1DownloadUpdated(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                               const ICefDownloadItem* downloadItem,
                                               ICefDownloadItemCallback* /*callback*/)
{
    DownloadQueue1->DownloadUpdated(Chromium1->IsMainBrowser(browser), downloadItem);
}

void TMiniBrowserFrm::Timer2Timer()
{
    DownloadQueue1->OpenNextFinished();
}

// ^Settings menu

void TMiniBrowserFrm::ConfigBtnClick()
{
    // The button's bottom-left corner, (40, 33) in the panel by design.
    const QPoint corner(ConfigBtn->x(), ConfigBtn->y() + ConfigBtn->height());
    SettingsMenu1->Open(ConfigPnl->mapToGlobal(corner));
}

void TMiniBrowserFrm::Print1Click()
{
    SettingsMenu1->Print();
}

void TMiniBrowserFrm::PrintinPDF1Click()
{
    SettingsMenu1->PrintToPdf();
}

void TMiniBrowserFrm::Chromium1PdfPrintFinished(TChromium* /*Sender*/, bool aResultOK)
{
    PostMessage(this, WM_SHELL_PDF_DONE, 0, aResultOK ? 1 : 0);
}

void TMiniBrowserFrm::PdfDoneMsg(intptr_t lParam)
{
    SettingsMenu1->PdfDone(lParam != 0);
}

void TMiniBrowserFrm::Inczoom1Click()
{
    SettingsMenu1->ZoomIn();
}

void TMiniBrowserFrm::Deczoom1Click()
{
    SettingsMenu1->ZoomOut();
}

void TMiniBrowserFrm::Resetzoom1Click()
{
    SettingsMenu1->ZoomReset();
}

void TMiniBrowserFrm::Memoryinfo1Click()
{
    SettingsMenu1->ShowMemoryReport();
}

// ^Fixed policies over the browser: F12 swallowed, the main browser's context menu trimmed,
// certificate errors refused, failed loads retried on the next service host, resources let through.

void TMiniBrowserFrm::ApplicationEvents1Message(const TMsg& Msg, bool& Handled)
{
    if (ApplicationHookDrops(Msg))
        Handled = true;
}

void TMiniBrowserFrm::Chromium1PreKeyEvent(TChromium* /*Sender*/, const ICefBrowserRef& /*browser*/,
                                           const TCefKeyEvent* event, const TMsg* osEvent,
                                           bool& isKeyboardShortcut, bool& Result)
{
    const PreKeyDecision decision = DecidePreKeyEvent(event, osEvent);
    Result = decision.result;
    if (decision.isKeyboardShortcut)
        isKeyboardShortcut = true;
}

void TMiniBrowserFrm::Chromium1KeyEvent(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                        const TCefKeyEvent* event, const TMsg* osEvent, bool& Result)
{
    Result = DecideKeyEventHandled(event, osEvent);
    if (Result || !browser)
        return;
    // A key the page left does what it does in a browser.
    const BrowserKeyCommand command = BrowserKeyCommandFor(event);
    if (command == BrowserKeyCommand::None)
        return;
    Result = true;
    PostMessage(this, WM_SHELL_BROWSER_KEY, static_cast<uintptr_t>(command), browser->get_identifier());
}

void TMiniBrowserFrm::Chromium1BeforeContextMenu(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                                 const ICefFrame* /*frame*/, const ICefContextMenuParams* /*params*/,
                                                 ICefMenuModel* model)
{
    if (Chromium1->IsMainBrowser(browser) && model)
        RemoveLeadingMenuEntries(*model);
}

void TMiniBrowserFrm::Chromium1CertificateError(TChromium* /*Sender*/, const ICefBrowserRef& /*browser*/,
                                                int certError, const QString& requestUrl,
                                                const ICefSslInfo* /*sslInfo*/, ICefRequestCallback* /*callback*/,
                                                bool& Result)
{
    const std::string text = CertificateErrorLogText(certError, Narrow(requestUrl));
    CefDebugLog(Widen(text), kCertificateErrorLogSeverity);
    Result = false;
}

void TMiniBrowserFrm::Chromium1LoadError(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                         const ICefFrame* frame, int errorCode, const QString& /*errorText*/,
                                         const QString& failedUrl)
{
    const std::optional<std::string> address = CountLoadErrorAndPickAddress(Narrow(failedUrl));
    // The backup is loaded where the load failed: a pop-up's in the pop-up, so the main page, and
    // what the user has typed in it, stays. The count of switches is the run's, whichever browser.
    if (address)
        Chromium1->NavigateTo(browser ? browser->get_identifier() : Chromium1->MainBrowserId(), Widen(*address));
    // Where no backup host is tried, the main page stays on the error: it comes back by itself.
    const bool switched = address && !address->empty();
    if (!switched && browser && !browser->is_popup() && (!frame || frame->is_main()) && IsNetworkLoadError(errorCode))
        PostMessage(this, WM_SHELL_NETWORK_FAILED, 0, 0, failedUrl);
}

void TMiniBrowserFrm::Chromium1BeforeResourceLoad(TChromium* /*Sender*/, const ICefBrowserRef& /*browser*/,
                                                  const ICefFrame* /*frame*/, const ICefRequest* /*request*/,
                                                  ICefRequestCallback* /*callback*/, TCefReturnValue& Result)
{
    Result = kResourceLoadAnswer;
}

void TMiniBrowserFrm::Chromium1ResourceResponse(TChromium* /*Sender*/, const ICefBrowserRef& /*browser*/,
                                                const ICefFrame* /*frame*/, const ICefRequest* /*request*/,
                                                const ICefResponse* /*response*/, bool& Result)
{
    Result = false;
}
