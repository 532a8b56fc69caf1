// The simulated engine for tests: the component layer over two real threads standing in for the
// engine's UI and IO threads. A test drives it (refuse creation, open pop-ups, raise any event
// with chosen parameters) and reads back what the shell asked of it.
#pragma once

#include "engine/cef_interfaces.h"
#include "engine/engine_backend.h"
#include "engine/sim/engine_thread.h"
#include "engine/tcefapplication.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Immutable: any thread.
class SimBrowser : public ICefBrowser {
public:
    SimBrowser(int id, bool popup) : m_id(id), m_popup(popup) { }
    int get_identifier() const override { return m_id; }
    bool is_popup() const override { return m_popup; }
    TCefWindowHandle get_window_handle() const override { return static_cast<TCefWindowHandle>(1000 + m_id); }

private:
    int m_id;
    bool m_popup;
};

// Made by the simulated engine for one event, on its UI thread.
class SimFrame : public ICefFrame {
public:
    SimFrame(bool main, std::u16string url) : m_main(main), m_url(std::move(url)) { }
    bool is_main() const override { return m_main; }
    std::u16string get_url() const override { return m_url; }

private:
    bool m_main;
    std::u16string m_url;
};

// A download as the test describes it at one moment.
class SimDownloadItem : public ICefDownloadItem {
public:
    bool valid = true;
    uint32_t id = 1;
    bool inProgress = false;
    bool complete = false;
    bool canceled = false;
    bool interrupted = false;
    int interruptReason = 0;
    std::u16string fullPath;
    std::u16string url = u"http://api.quelmarsaas.example/file";
    std::u16string mimeType;
    std::u16string pageUrl = u"http://api.quelmarsaas.example/regsaas";
    int64_t receivedBytes = 0;
    int64_t totalBytes = 0;

    bool is_valid() const override { return valid; }
    uint32_t get_id() const override { return id; }
    bool is_in_progress() const override { return inProgress; }
    bool is_complete() const override { return complete; }
    bool is_canceled() const override { return canceled; }
    bool is_interrupted() const override { return interrupted; }
    int get_interrupt_reason() const override { return interruptReason; }
    std::u16string get_full_path() const override { return fullPath; }
    std::u16string get_url() const override { return url; }
    std::u16string get_mime_type() const override { return mimeType; }
    std::u16string get_page_url() const override { return pageUrl; }
    int64_t get_received_bytes() const override { return receivedBytes; }
    int64_t get_total_bytes() const override { return totalBytes; }
};

// Changed on the engine UI thread during the event, read by the test after it.
class SimMenuModel : public ICefMenuModel {
public:
    explicit SimMenuModel(std::vector<std::u16string> entries) : entries(std::move(entries)) { }
    std::vector<std::u16string> entries;
    int removeCalls = 0;

    int get_count() const override { return static_cast<int>(entries.size()); }
    bool remove_at(int index) override;
    std::u16string get_label_at(int index) const override;
};

// Driven by the test on the main thread; raises events on its own UI and IO threads.
class SimChromiumBackend;

class SimEngine : public EngineBackend {
public:
    // The one simulated engine of a test process; created on first use on the main thread.
    static SimEngine& instance();

    // ^EngineBackend
    std::unique_ptr<ChromiumBackend> createChromium(TChromium& owner) override;
    // A creation held by deferCreation is dropped.
    bool cancelBrowserRequest(TChromium& owner) override;
    std::unique_ptr<RuntimeBackend> createRuntime() override;

    // Forgets records and settings between tests. Main thread.
    void reset();
    SimEngineThread& uiThread() { return *m_ui; }
    SimEngineThread& ioThread() { return *m_io; }

    // ^Runtime controls
    int subprocessExitCode = 0;
    QStringList builtInMissing; // engine files missing from the built-in places
    bool icuDataFile = false; // the engine reads its ICU data from icudtl.dat
    QString versionProblem;
    QString loadProblem; // non-empty: the library cannot be loaded
    bool initializeFails = false;
    // Main thread, at the end of a successful initialize (the application object exists then).
    std::function<void()> onInitialize;
    // Run as Qt WebEngine shuts its engine down: in a post-routine of the application object
    // that exists at initialize. Main thread.
    std::function<void()> onApplicationEnd;

    // ^Browser controls. Each raise runs on the engine thread the event belongs to and waits.
    void refuseCreateBrowser(int times) { m_refusals = times; }
    // As an engine that is still starting: a browser asked for is accepted and waits until
    // completeDeferredCreation(); a close before then may cancel it.
    bool deferCreation = false;
    void completeDeferredCreation();
    bool creationWaiting() const;
    int cancelledCreations() const;
    ICefBrowserRef mainBrowser() const;
    TChromium* chromium() const;
    ICefBrowserRef openPopup();
    void loadEnd(const ICefBrowserRef& browser, bool mainFrame = true, int httpStatusCode = 200);
    void loadError(const ICefBrowserRef& browser, bool mainFrame, int errorCode, const QString& errorText,
                   const QString& failedUrl);
    void loadingStateChange(const ICefBrowserRef& browser, bool isLoading);
    // The main frame's answer has come.
    void loadStart(const ICefBrowserRef& browser);
    void renderProcessTerminated(const ICefBrowserRef& browser, TCefTerminationStatus status);
    void titleChange(const ICefBrowserRef& browser, const QString& title);
    // A page's notification that no notification service took.
    void pageNotification(const ICefBrowserRef& browser, const QString& title, const QString& body);
    void addressChange(const ICefBrowserRef& browser, const QString& url);
    // The engine tells the origin of the document the browser's main frame shows.
    void documentOrigin(const ICefBrowserRef& browser, const QString& origin);
    void fullScreen(const ICefBrowserRef& browser, bool fullscreen);
    struct PreKeyAnswer {
        bool isKeyboardShortcut = false;
        bool result = false;
    };
    PreKeyAnswer preKeyEvent(const ICefBrowserRef& browser, std::optional<TCefKeyEvent> event,
                             std::optional<TMsg> osEvent);
    bool keyEvent(const ICefBrowserRef& browser, std::optional<TCefKeyEvent> event, std::optional<TMsg> osEvent);
    // Ctrl+wheel that the page left to the browser.
    void zoomGesture(const ICefBrowserRef& browser, bool zoomIn);
    void findResult(const ICefBrowserRef& browser, int count, int activeMatchOrdinal);
    // Returns the entries left to show.
    std::vector<std::u16string> contextMenu(const ICefBrowserRef& browser, std::vector<std::u16string> entries);
    // Returns true when the shell let the load go on.
    bool certificateError(const ICefBrowserRef& browser, int certError, const QString& requestUrl);
    struct DownloadAnswer {
        bool continued = false;
        std::u16string path;
        bool showDialog = false;
    };
    DownloadAnswer beforeDownload(const ICefBrowserRef& browser, const SimDownloadItem* item,
                                  const QString& suggestedName);
    void downloadUpdated(const ICefBrowserRef& browser, const SimDownloadItem& item);
    void pdfFinished(bool ok);
    // The page asks to close its browser (window.close()).
    void pageClose(const ICefBrowserRef& browser);
    TCefReturnValue beforeResourceLoad(const ICefBrowserRef& browser, const QString& url);
    bool resourceResponse(const ICefBrowserRef& browser, const QString& url, int status);
    // Waits for the UI and IO threads to run what was posted to them.
    void flush();

    // ^A browser's life, as the real engine's host keeps it. A page's dialog (a JavaScript dialog,
    // the question before leaving, the login box, the file chooser, the print dialog) runs a loop
    // of its own inside the engine's call and holds its browser while it runs: a close asked for
    // meanwhile (by the page, by the user closing the pop-up's window, by the exit sequence through
    // dismissPageDialogs) dismisses it as Cancel at once, but its loop returns only afterwards, on
    // the engine UI thread, and the browser's close completes (OnBeforeClose) only once it has.
    enum class DialogKind { Alert, Confirm, Prompt, LeavePage, Login, FileChooser, Print };
    // The page opens a dialog, which waits for the user. A browser on its way out opens none
    // (answered at once as Cancel): false.
    bool openDialog(const ICefBrowserRef& browser, DialogKind kind);
    // The user answers the browser's open dialog.
    void answerDialog(const ICefBrowserRef& browser, bool accepted);
    // Open, or dismissed with its loop not yet returned.
    bool dialogOpen(const ICefBrowserRef& browser) const;
    // While set, the loops of dismissed dialogs wait for returnDismissedDialogs() instead of
    // returning by themselves, so a test sees the browser closed while its dialog is still up.
    bool holdDismissedDialogs = false;
    void returnDismissedDialogs();
    // The user closes a pop-up's window with its close button.
    void closePopupWindow(const ICefBrowserRef& popup);
    struct DialogOutcome {
        int browserId;
        DialogKind kind;
        bool accepted;
        bool dismissed; // ended by a close or the exit sequence, not by the user
    };
    std::vector<DialogOutcome> dialogOutcomes() const;
    // In order: "dialog <id>" as a dialog ends, "closed <id>" as a browser's close completes.
    std::vector<std::string> lifeEvents() const;

    // ^Records of what was asked, in order. Read on the main thread after flush().
    struct Call {
        QString address;
        std::thread::id thread;
        int browserId = 0; // the browser sent there
    };
    struct CreateCall {
        QString address;
        QVariantMap preferences;
    };
    struct PdfCall {
        QString path;
        QString title;
        QString url;
        TCefPdfPrintSettings settings;
    };
    struct IconCall {
        TCefWindowHandle window;
        bool hasIcon;
        std::thread::id thread;
    };
    struct HtmlCall {
        int browserId;
        QString html;
    };
    struct LogLine {
        QString text;
        int severity;
    };
    std::vector<Call> navigations() const;
    std::vector<CreateCall> createCalls() const;
    int createAttempts() const;
    std::vector<bool> closeRequests() const; // the force flag of each
    int printCalls() const;
    std::vector<PdfCall> pdfCalls() const;
    std::vector<double> zoomLevels() const;
    struct ZoomCall {
        int browserId;
        double level;
    };
    std::vector<ZoomCall> zoomCalls() const;
    struct CommandCall {
        int browserId;
        TCefBrowserCommand command;
    };
    std::vector<CommandCall> browserCommands() const;
    std::vector<int> browserPrints() const; // pop-ups' pages printed
    struct FindCall {
        int browserId;
        QString text;
        bool forward;
        bool findNext;
    };
    std::vector<FindCall> findCalls() const;
    std::vector<int> stopFinds() const;
    std::vector<int> focusCalls() const;
    struct BarCall {
        int browserId;
        QPointer<QWidget> bar;
        TCefBarPlace place;
    };
    std::vector<BarCall> bars() const;
    int dialogDismissals() const;
    int movedNotifications() const;
    std::vector<bool> modalLoopCalls() const;
    std::vector<IconCall> iconCalls() const;
    std::vector<int> reloads() const; // browser ids
    std::vector<HtmlCall> htmlCalls() const;
    std::vector<int> abandonedLoads() const; // the error code of each
    using SettledDownloads = std::vector<std::pair<uint32_t, bool>>; // id, and whether it went on
    SettledDownloads settledDownloads() const;
    std::vector<uint32_t> forgottenDownloads() const; // ids, in the order the shell let go of them
    std::vector<LogLine> logLines() const;
    std::vector<std::string> runtimeCalls() const; // "execute", "load", "initialize", "shutdown"
    TCefRuntimeSettings initializedSettings() const;
    QStringList initializedSwitches() const;
    QString currentAddress() const;
    QWidget* browserView() const;

private:
    friend class SimChromiumBackend;
    friend class SimRuntimeBackend;
    SimEngine();
    static void applicationEnded(); // the post-routine behind onApplicationEnd
    void record(const std::function<void()>& change) const;
    // Runs the task on the UI thread against the live component, if there is one.
    void onUi(const std::function<void(TChromium&)>& task, bool wait = true);
    void runClose(const ICefBrowserRef& browser);
    // Ends the browser's open dialog, if any; engine UI thread or main thread. A dismissed one
    // is answered now and its loop returns later (dialogReturned).
    void endDialog(int browserId, bool accepted, bool dismissed);
    void dialogReturned(int browserId);
    // The browser's close completes now, or once its dialog's loop has returned.
    void closeWhenFree(const ICefBrowserRef& browser);
    void browserClosed(const ICefBrowserRef& browser);

    std::unique_ptr<SimEngineThread> m_ui;
    std::unique_ptr<SimEngineThread> m_io;
    mutable std::mutex m_lock; // guards everything below
    TChromium* m_chromium = nullptr;
    SimChromiumBackend* m_backend = nullptr; // the live component's link
    ICefBrowserRef m_main;
    QPointer<QWidget> m_view;
    int m_nextBrowserId = 1;
    int m_refusals = 0;
    struct WaitingCreation {
        QPointer<TCEFWindowParent> host;
        QString address;
        QVariantMap preferences;
    };
    std::optional<WaitingCreation> m_waitingCreation;
    int m_cancelledCreations = 0;
    QString m_currentAddress;
    std::vector<Call> m_navigations;
    std::vector<CreateCall> m_createCalls;
    int m_createAttempts = 0;
    std::vector<bool> m_closeRequests;
    int m_printCalls = 0;
    std::vector<PdfCall> m_pdfCalls;
    std::vector<double> m_zoomLevels;
    std::vector<ZoomCall> m_zoomCalls;
    std::vector<CommandCall> m_browserCommands;
    std::vector<int> m_browserPrints;
    std::vector<FindCall> m_findCalls;
    std::vector<int> m_stopFinds;
    std::vector<int> m_focusCalls;
    std::vector<BarCall> m_bars;
    std::map<int, std::unique_ptr<QWidget>> m_popupWindows; // stand-ins for pop-ups' windows
    int m_dialogDismissals = 0;
    struct OpenDialog {
        DialogKind kind;
        bool dismissed = false; // answered as Cancel, its loop not yet returned
    };
    std::map<int, OpenDialog> m_openDialogs; // by browser id
    std::map<int, ICefBrowserRef> m_closesAfterDialog; // by browser id: closed, held by a dialog
    std::set<int> m_closingBrowsers;
    std::vector<DialogOutcome> m_dialogOutcomes;
    std::vector<std::string> m_lifeEvents;
    int m_moved = 0;
    std::vector<bool> m_modalLoop;
    std::vector<IconCall> m_icons;
    std::vector<int> m_reloads;
    std::vector<HtmlCall> m_htmlCalls;
    std::vector<int> m_abandonedLoads;
    SettledDownloads m_settledDownloads;
    std::vector<uint32_t> m_forgottenDownloads;
    std::vector<LogLine> m_logs;
    std::vector<std::string> m_runtimeCalls;
    TCefRuntimeSettings m_settings;
    QStringList m_switches;
};
