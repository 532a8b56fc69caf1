/*
 * Stands in for a browser engine behind the ChromiumBackend and RuntimeBackend interfaces: calls
 * from the component are written into records, and the engine's events are raised at the component
 * on demand. Commands travel from a backend object into the shared SimEngine, whose lock guards
 * the records; events travel back through onUi or the io thread, which look up the current
 * component as they run. The lock is not recursive, so handlers, closes and dialog steps run after
 * it is released. A close runs from the component's answer, through dismissing an open dialog and
 * waiting for it to return, to RaiseBeforeClose. Records written by posted tasks are complete only
 * after flush.
 */
#include "engine/sim/sim_engine.h"

#include "engine/runtime_files.h"
#include "engine/tcefwindowparent.h"
#include "engine/tchromium.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {
// Keeps the component's answer so that beforeDownload can hand it back by value. If the component
// never calls cont, continued is not set here and the answer stays as it was constructed.
class SimBeforeDownloadCallback : public ICefBeforeDownloadCallback {
public:
    SimEngine::DownloadAnswer answer;
    void cont(const std::u16string& download_path, bool show_dialog) override
    {
        answer.continued = true;
        answer.path = download_path;
        answer.showDialog = show_dialog;
    }
};

class SimDownloadItemCallback : public ICefDownloadItemCallback {
public:
    // Cancelling leaves no trace, so a cancel the component makes during downloadUpdated cannot be
    // seen in the records.
    void cancel() override { }
};

class SimRequest : public ICefRequest {
public:
    explicit SimRequest(std::u16string url) : m_url(std::move(url)) { }
    std::u16string get_url() const override { return m_url; }
    std::u16string get_method() const override { return u"GET"; }

private:
    std::u16string m_url;
};

class SimResponse : public ICefResponse {
public:
    explicit SimResponse(int status) : m_status(status) { }
    int get_status() const override { return m_status; }

private:
    int m_status;
};

std::u16string toU16(const QString& text)
{
    return text.toStdU16String();
}
} // namespace

bool SimMenuModel::remove_at(int index)
{
    // Counted before the range check, so refused removals count too.
    ++removeCalls;
    if (index < 0 || index >= get_count())
        return false;
    // Later entries move down by one: removing index 1 from three entries puts the former index 2
    // at index 1. A caller that removes several by index has to go from the end.
    entries.erase(entries.begin() + index);
    return true;
}

// An index out of range gives an empty label, which a caller cannot tell from an entry whose label
// is empty.
std::u16string SimMenuModel::get_label_at(int index) const
{
    return index >= 0 && index < get_count() ? entries[static_cast<size_t>(index)] : std::u16string();
}

// One component's link to the simulated engine. Main thread, but navigate and setWindowIcon,
// which the shell calls from the engine's UI thread.
class SimChromiumBackend : public ChromiumBackend {
public:
    // The engine knows one component at a time: the newest backend takes over both pointers, and
    // events go to its owner from then on.
    SimChromiumBackend(SimEngine& engine, TChromium& owner)
        : m_engine(engine)
    {
        std::lock_guard<std::mutex> lock(m_engine.m_lock);
        m_engine.m_chromium = &owner;
        m_engine.m_backend = this;
    }

    ~SimChromiumBackend() override
    {
        {
            std::lock_guard<std::mutex> lock(m_engine.m_lock);
            m_engine.m_chromium = nullptr;
            if (m_engine.m_backend == this)
                m_engine.m_backend = nullptr;
            // A creation still deferred is dropped with the component, so completeDeferredCreation
            // finds nothing to build later.
            m_engine.m_waitingCreation.reset();
            // The view belongs to its host and may outlive this backend. Cutting its connections
            // keeps its later destruction from starting a close for a component that is gone.
            if (m_engine.m_view)
                QObject::disconnect(m_engine.m_view, nullptr, nullptr, nullptr);
        }
        // An event already running on an engine thread finishes before the component goes.
        m_engine.flush();
    }

    // Goes through the set-up outcomes in order: refusal, deferral, creation. With m_refusals at
    // 2, the first two calls return false and the third goes on, while m_createAttempts counts all
    // three.
    bool createBrowser(TCEFWindowParent* host, const QString& address, const QVariantMap& preferences) override
    {
        {
            std::lock_guard<std::mutex> lock(m_engine.m_lock);
            ++m_engine.m_createAttempts;
            if (m_engine.m_refusals > 0) {
                --m_engine.m_refusals;
                return false;
            }
            if (m_engine.deferCreation) {
                // One request can wait at a time; a second is refused and the first is kept.
                if (m_engine.m_waitingCreation)
                    return false;
                m_engine.m_waitingCreation = SimEngine::WaitingCreation { host, address, preferences };
                return true;
            }
        }
        // Called with the lock released, since create takes it again.
        return create(host, address, preferences);
    }

    // Makes the view and the main browser at once, for createBrowser and completeDeferredCreation
    // alike. It builds a widget, so it belongs on the main thread, and the host must not be null.
    bool create(TCEFWindowParent* host, const QString& address, const QVariantMap& preferences)
    {
        {
            std::lock_guard<std::mutex> lock(m_engine.m_lock);
            m_engine.m_createCalls.push_back({ address, preferences });
            m_engine.m_currentAddress = address;
        }
        auto* view = new QWidget(host);
        view->setObjectName(QStringLiteral("SimBrowserView"));
        view->setProperty(kEngineWindowProperty, true);
        view->setGeometry(host->rect());
        view->show();
        // The lambda below holds the engine, not this backend, and asks for the main browser only
        // when the view is destroyed; at this point that browser does not exist yet.
        SimEngine* engine = &m_engine;
        QObject::connect(view, &QObject::destroyed, [engine] {
            // Destroying the host's child completes the close of the main browser, once a dialog
            // it had open has gone.
            const ICefBrowserRef main = engine->mainBrowser();
            // The dismissal posts the dialog's return before the close is posted, so an open
            // dialog has normally gone when closeWhenFree runs. If dismissed dialogs are held,
            // closeWhenFree parks the close instead.
            if (main)
                engine->endDialog(main->get_identifier(), false, true);
            engine->onUi([engine, main](TChromium&) { engine->closeWhenFree(main); }, false);
        });
        int id = 0;
        {
            std::lock_guard<std::mutex> lock(m_engine.m_lock);
            m_engine.m_view = view;
            id = m_engine.m_nextBrowserId++;
            m_engine.m_main = std::make_shared<SimBrowser>(id, false);
        }
        // Posted without waiting, so createBrowser can return true before the component hears of
        // its browser. The engine pointer is captured by value because the task outlives this
        // call.
        m_engine.onUi([engine](TChromium& chromium) { chromium.RaiseAfterCreated(engine->mainBrowser()); },
                      false);
        return true;
    }

    void closeBrowser(bool force) override
    {
        // The force flag is only recorded; runClose asks the component in either case.
        m_engine.record([&] { m_engine.m_closeRequests.push_back(force); });
        SimEngine* engine = &m_engine;
        // The main browser is looked up when the task runs. If there is none by then, runClose
        // returns without raising anything.
        m_engine.uiThread().post([engine] { engine->runClose(engine->mainBrowser()); });
    }

    void navigate(int browserId, const QString& address) override
    {
        m_engine.record([&] {
            m_engine.m_navigations.push_back({ address, std::this_thread::get_id(), browserId });
            // An empty address or another browser's id is recorded as a call but leaves the
            // current address alone, so that address follows the main browser only.
            if (!address.isEmpty() && m_engine.m_main && m_engine.m_main->get_identifier() == browserId)
                m_engine.m_currentAddress = address;
        });
    }

    QString currentAddress() const override { return m_engine.currentAddress(); }

    void print() override
    {
        m_engine.record([&] { ++m_engine.m_printCalls; });
    }

    void printToPdf(const QString& path, const QString& title, const QString& url,
                    const TCefPdfPrintSettings& settings) override
    {
        // Only the request is recorded. The outcome is raised separately, by pdfFinished.
        m_engine.record([&] { m_engine.m_pdfCalls.push_back({ path, title, url, settings }); });
    }

    void setZoomLevel(int browserId, double level) override
    {
        // Both lists grow together, so entry i of the plain levels is the level in entry i of the
        // calls.
        m_engine.record([&] {
            m_engine.m_zoomLevels.push_back(level);
            m_engine.m_zoomCalls.push_back({ browserId, level });
        });
    }

    void runBrowserCommand(int browserId, TCefBrowserCommand command) override
    {
        m_engine.record([&] { m_engine.m_browserCommands.push_back({ browserId, command }); });
    }

    void printBrowser(int browserId) override
    {
        m_engine.record([&] { m_engine.m_browserPrints.push_back(browserId); });
    }

    void find(int browserId, const QString& text, bool forward, bool findNext) override
    {
        m_engine.record([&] { m_engine.m_findCalls.push_back({ browserId, text, forward, findNext }); });
    }

    void stopFinding(int browserId) override
    {
        m_engine.record([&] { m_engine.m_stopFinds.push_back(browserId); });
    }

    void focusBrowser(int browserId) override
    {
        m_engine.record([&] { m_engine.m_focusCalls.push_back(browserId); });
    }

    // The main browser's view takes the bar; each pop-up has a stand-in window of its own.
    void placeBar(int browserId, QWidget* bar, TCefBarPlace place) override
    {
        QWidget* window = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_engine.m_lock);
            if (m_engine.m_main && m_engine.m_main->get_identifier() == browserId) {
                window = m_engine.m_view;
            } else {
                // Any id that is not the main browser's gets a window on first use, and later bars
                // for the same id share it until reset.
                auto& popupWindow = m_engine.m_popupWindows[browserId];
                if (!popupWindow)
                    popupWindow = std::make_unique<QWidget>();
                window = popupWindow.get();
            }
            m_engine.m_bars.push_back({ browserId, bar, place });
        }
        if (!window) {
            delete bar;
            return;
        }
        bar->setParent(window);
    }

    void dismissPageDialogs() override
    {
        // The ids are copied out first because endDialog takes the lock itself, and calling it
        // while m_openDialogs is being walked would deadlock.
        std::vector<int> open;
        m_engine.record([&] {
            ++m_engine.m_dialogDismissals;
            for (const auto& [browserId, dialog] : m_engine.m_openDialogs)
                open.push_back(browserId);
        });
        for (const int browserId : open)
            m_engine.endDialog(browserId, false, true);
    }

    void notifyMoved() override
    {
        m_engine.record([&] { ++m_engine.m_moved; });
    }

    void setWindowIcon(TCefWindowHandle window, const QIcon& icon) override
    {
        // Keeps whether the icon held anything and which thread made the call, not the icon
        // itself.
        m_engine.record([&] { m_engine.m_icons.push_back({ window, !icon.isNull(), std::this_thread::get_id() }); });
    }

    void reloadBrowser(int browserId) override
    {
        m_engine.record([&] { m_engine.m_reloads.push_back(browserId); });
    }

    void showHtml(int browserId, const QString& html) override
    {
        m_engine.record([&] { m_engine.m_htmlCalls.push_back({ browserId, html }); });
    }

    // Every browser shows the main browser's address.
    QString browserAddress(int /*browserId*/) const override { return m_engine.currentAddress(); }

    void settleHeldDownload(uint32_t downloadId, bool goOn) override
    {
        m_engine.record([&] { m_engine.m_settledDownloads.emplace_back(downloadId, goOn); });
    }

    void forgetDownload(uint32_t downloadId) override
    {
        m_engine.record([&] { m_engine.m_forgottenDownloads.push_back(downloadId); });
    }

    void abandonMainFrameLoad(int errorCode) override
    {
        m_engine.record([&] { m_engine.m_abandonedLoads.push_back(errorCode); });
        // As the engine does: the load is reported failed, then ended, on the engine UI thread.
        SimEngine* engine = &m_engine;
        // Both events are raised in one posted task, so no other task on the UI thread comes
        // between the error and the end. The task is not waited for, hence the error code captured
        // by value.
        m_engine.onUi(
            [engine, errorCode](TChromium& chromium) {
                const QString url = engine->currentAddress();
                const SimFrame frame(true, url.toStdU16String());
                chromium.RaiseLoadError(engine->mainBrowser(), &frame, errorCode, QStringLiteral("ERR_TIMED_OUT"), url);
                chromium.RaiseLoadEnd(engine->mainBrowser(), &frame, 0);
            },
            false);
    }

private:
    SimEngine& m_engine;
};

// The simulated runtime. Main thread.
class SimRuntimeBackend : public RuntimeBackend {
public:
    explicit SimRuntimeBackend(SimEngine& engine) : m_engine(engine) { }

    int executeProcess(int, char**) override
    {
        m_engine.record([&] { m_engine.m_runtimeCalls.push_back("execute"); });
        return m_engine.subprocessExitCode;
    }

    QStringList missingEngineFiles(const TCefRuntimeSettings& settings) const override
    {
        // Begins with the files set up as missing and adds those really absent from disk. An empty
        // folder path skips its check, so it reports nothing rather than every pack.
        QStringList missing = m_engine.builtInMissing;
        if (!settings.resources_dir_path.isEmpty())
            missing += MissingResourcePacks(settings.resources_dir_path, settings.check_devtools_resources,
                                            m_engine.icuDataFile);
        if (!settings.locales_dir_path.isEmpty())
            missing += MissingLocalePacks(settings.locales_dir_path);
        return missing;
    }

    QString versionProblem() const override { return m_engine.versionProblem; }

    bool loadLibrary(QString& problem) override
    {
        // A load set up to fail returns before the record is made, so "load" appears among the
        // runtime calls only for loads that succeed.
        if (!m_engine.loadProblem.isEmpty()) {
            problem = m_engine.loadProblem;
            return false;
        }
        m_engine.record([&] { m_engine.m_runtimeCalls.push_back("load"); });
        return true;
    }

    bool initialize(const TCefRuntimeSettings& settings, const QStringList& switches) override
    {
        // Recorded before the failure check, so the settings and switches of a failed start can be
        // read as well.
        m_engine.record([&] {
            m_engine.m_runtimeCalls.push_back("initialize");
            m_engine.m_settings = settings;
            m_engine.m_switches = switches;
        });
        if (m_engine.initializeFails)
            return false;
        // Registered only if the hook is set before initialize; a hook set afterwards has no
        // routine to call it. Qt runs post routines while the application object is being
        // destroyed.
        if (m_engine.onApplicationEnd && QCoreApplication::instance())
            qAddPostRoutine(&SimEngine::applicationEnded);
        if (m_engine.onInitialize)
            m_engine.onInitialize();
        return true;
    }

    void shutdown() override
    {
        m_engine.record([&] { m_engine.m_runtimeCalls.push_back("shutdown"); });
    }

    void setModalLoop(bool modal) override
    {
        m_engine.record([&] { m_engine.m_modalLoop.push_back(modal); });
    }

    void log(const QString& text, int severity) override
    {
        m_engine.record([&] { m_engine.m_logs.push_back({ text, severity }); });
    }

private:
    SimEngine& m_engine;
};

SimEngine::SimEngine()
    : m_ui(std::make_unique<SimEngineThread>())
    , m_io(std::make_unique<SimEngineThread>())
{
}

SimEngine& SimEngine::instance()
{
    static SimEngine engine;
    return engine;
}

std::unique_ptr<ChromiumBackend> SimEngine::createChromium(TChromium& owner)
{
    return std::make_unique<SimChromiumBackend>(*this, owner);
}

// Succeeds only while a deferred creation waits. Once that has been completed, dropped or
// cancelled, or when creation was never deferred, it returns false and counts nothing.
bool SimEngine::cancelBrowserRequest(TChromium& /*owner*/)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_waitingCreation)
        return false;
    m_waitingCreation.reset();
    ++m_cancelledCreations;
    return true;
}

std::unique_ptr<RuntimeBackend> SimEngine::createRuntime()
{
    return std::make_unique<SimRuntimeBackend>(*this);
}

// Puts the set-up values and records back between uses. The current component and the browser id
// counter are left alone, so a browser made afterwards does not reuse an earlier id.
void SimEngine::reset()
{
    // Has to come before the lock and before the clearing: pending tasks need the lock to finish,
    // and one that ran later would write into the emptied records.
    flush();
    subprocessExitCode = 0;
    builtInMissing.clear();
    icuDataFile = false;
    versionProblem.clear();
    loadProblem.clear();
    initializeFails = false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_main.reset();
    m_view = nullptr;
    m_refusals = 0;
    deferCreation = false;
    m_waitingCreation.reset();
    m_cancelledCreations = 0;
    onInitialize = nullptr;
    onApplicationEnd = nullptr;
    m_currentAddress.clear();
    m_navigations.clear();
    m_createCalls.clear();
    m_createAttempts = 0;
    m_closeRequests.clear();
    m_printCalls = 0;
    m_pdfCalls.clear();
    m_zoomLevels.clear();
    m_zoomCalls.clear();
    m_findCalls.clear();
    m_stopFinds.clear();
    m_focusCalls.clear();
    m_bars.clear();
    m_popupWindows.clear();
    m_dialogDismissals = 0;
    holdDismissedDialogs = false;
    m_openDialogs.clear();
    m_closesAfterDialog.clear();
    m_closingBrowsers.clear();
    m_dialogOutcomes.clear();
    m_lifeEvents.clear();
    m_browserCommands.clear();
    m_browserPrints.clear();
    m_moved = 0;
    m_modalLoop.clear();
    m_icons.clear();
    m_reloads.clear();
    m_htmlCalls.clear();
    m_abandonedLoads.clear();
    m_settledDownloads.clear();
    m_forgottenDownloads.clear();
    m_logs.clear();
    m_runtimeCalls.clear();
    m_settings = TCefRuntimeSettings();
    m_switches.clear();
}

// Looks the hook up again when the application ends, because reset may have cleared it since it
// was registered.
void SimEngine::applicationEnded()
{
    if (instance().onApplicationEnd)
        instance().onApplicationEnd();
}

void SimEngine::completeDeferredCreation()
{
    std::optional<WaitingCreation> waiting;
    SimChromiumBackend* backend = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        waiting = std::move(m_waitingCreation);
        // Moving from an optional leaves it engaged, so without this reset creationWaiting would
        // still report a request.
        m_waitingCreation.reset();
        backend = m_backend;
    }
    // A null host or a missing component drops the request without a record in the create calls.
    if (waiting && waiting->host && backend)
        backend->create(waiting->host, waiting->address, waiting->preferences);
}

bool SimEngine::creationWaiting() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_waitingCreation.has_value();
}

int SimEngine::cancelledCreations() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_cancelledCreations;
}

// Runs the change under the lock, so the change must not call anything that takes the lock again,
// such as currentAddress or endDialog.
void SimEngine::record(const std::function<void()>& change) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    change();
}

// Raises an event on the UI thread. The task is copied into the body, but what it captures is not:
// a task that captures by reference must be waited for, while a posted one needs its values
// captured by copy.
void SimEngine::onUi(const std::function<void(TChromium&)>& task, bool wait)
{
    auto body = [this, task] {
        TChromium* chromium = nullptr;
        {
            // Looked up when the body runs, not when it was queued, so an event whose component
            // has gone is skipped. The lock ends before the task starts because handlers and the
            // tasks themselves call locking methods. The pointer stays usable after that: the
            // backend's destructor clears it and then waits for both threads.
            std::lock_guard<std::mutex> lock(m_lock);
            chromium = m_chromium;
        }
        if (chromium)
            task(*chromium);
    };
    if (wait)
        m_ui->run(body);
    else
        m_ui->post(body);
}

void SimEngine::flush()
{
    // The io thread goes first, so whatever its tasks post to the UI thread is covered by the
    // second wait. Io work posted by a UI task is not.
    m_io->flush();
    m_ui->flush();
}

ICefBrowserRef SimEngine::mainBrowser() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_main;
}

TChromium* SimEngine::chromium() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_chromium;
}

QWidget* SimEngine::browserView() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_view;
}

ICefBrowserRef SimEngine::openPopup()
{
    ICefBrowserRef popup;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        popup = std::make_shared<SimBrowser>(m_nextBrowserId++, true);
    }
    // Waits for the handler, so the component has been told of the pop-up before the caller uses
    // it. With no component the pop-up is returned all the same, unannounced.
    onUi([&](TChromium& chromium) { chromium.RaiseAfterCreated(popup); });
    return popup;
}

// Runs on the UI thread and asks the component what to do. A cancel leaves no mark, so the browser
// can open dialogs and be asked again; any other answer marks it as closing for good.
void SimEngine::runClose(const ICefBrowserRef& browser)
{
    TChromium* chromium = this->chromium();
    if (!chromium || !browser)
        return;
    const TCefCloseBrowserAction action = chromium->RaiseClose(browser);
    if (action == cbaCancel)
        return;
    // The browser is on its way out: its open dialog goes first, as Cancel, and no new one opens.
    record([&] { m_closingBrowsers.insert(browser->get_identifier()); });
    // The mark above comes first, so no new dialog can slip in between this dismissal and the end
    // of the browser.
    endDialog(browser->get_identifier(), false, true);
    // For a pop-up, close and delay have the same effect. Say browser 2 has a dialog open: its
    // return is only posted so far, so closeWhenFree parks the close; dialogReturned then records
    // "dialog 2", and browserClosed records "closed 2".
    if (browser->is_popup()) {
        // The pop-up's own window closes, and with it the browser, once its dialog has returned.
        closeWhenFree(browser);
        return;
    }
    if (action == cbaClose) {
        // The top-level window gets the system's close; the host goes with it.
        QPointer<QWidget> view = browserView();
        // Widgets may be touched only on the main thread, so the call is queued to the application
        // object, which lives there. The view can be destroyed before the call runs, hence the
        // QPointer and its check.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [view] {
            if (view)
                view->window()->close();
        });
    }
    // cbaDelay: the application destroys the host, and the view's destruction completes the close.
}

void SimEngine::loadEnd(const ICefBrowserRef& browser, bool mainFrame, int httpStatusCode)
{
    onUi([&](TChromium& chromium) {
        // Reading the address takes the lock, which onUi has released by the time the task runs.
        const SimFrame frame(mainFrame, toU16(currentAddress()));
        chromium.RaiseLoadEnd(browser, &frame, httpStatusCode);
    });
}

void SimEngine::loadError(const ICefBrowserRef& browser, bool mainFrame, int errorCode, const QString& errorText,
                          const QString& failedUrl)
{
    onUi([&](TChromium& chromium) {
        // The frame carries the failed address, not the current one, which may differ.
        const SimFrame frame(mainFrame, toU16(failedUrl));
        chromium.RaiseLoadError(browser, &frame, errorCode, errorText, failedUrl);
    });
}

void SimEngine::loadingStateChange(const ICefBrowserRef& browser, bool isLoading)
{
    onUi([&](TChromium& chromium) { chromium.RaiseLoadingStateChange(browser, isLoading, false, false); });
}

void SimEngine::loadStart(const ICefBrowserRef& browser)
{
    onUi([&](TChromium& chromium) {
        const SimFrame frame(true, toU16(currentAddress()));
        chromium.RaiseLoadStart(browser, &frame);
    });
}

void SimEngine::renderProcessTerminated(const ICefBrowserRef& browser, TCefTerminationStatus status)
{
    onUi([&](TChromium& chromium) { chromium.RaiseRenderProcessTerminated(browser, status); });
}

void SimEngine::titleChange(const ICefBrowserRef& browser, const QString& title)
{
    onUi([&](TChromium& chromium) { chromium.RaiseTitleChange(browser, title); });
}

void SimEngine::pageNotification(const ICefBrowserRef& browser, const QString& title, const QString& body)
{
    onUi([&](TChromium& chromium) { chromium.RaisePageNotification(browser, title, body); });
}

void SimEngine::fullScreen(const ICefBrowserRef& browser, bool fullscreen)
{
    onUi([&](TChromium& chromium) { chromium.RaiseFullScreenModeChange(browser, fullscreen); });
}

// Absent events reach the component as null pointers. Present ones point to this call's own
// copies, which are gone after it returns. With no component the answer keeps its initial values.
SimEngine::PreKeyAnswer SimEngine::preKeyEvent(const ICefBrowserRef& browser, std::optional<TCefKeyEvent> event,
                                               std::optional<TMsg> osEvent)
{
    PreKeyAnswer answer;
    onUi([&](TChromium& chromium) {
        answer.result = chromium.RaisePreKeyEvent(browser, event ? &*event : nullptr, osEvent ? &*osEvent : nullptr,
                                                  answer.isKeyboardShortcut);
    });
    return answer;
}

bool SimEngine::keyEvent(const ICefBrowserRef& browser, std::optional<TCefKeyEvent> event,
                         std::optional<TMsg> osEvent)
{
    // Stays false when there is no component to ask.
    bool handled = false;
    onUi([&](TChromium& chromium) {
        handled = chromium.RaiseKeyEvent(browser, event ? &*event : nullptr, osEvent ? &*osEvent : nullptr);
    });
    return handled;
}

void SimEngine::findResult(const ICefBrowserRef& browser, int count, int activeMatchOrdinal)
{
    onUi([&](TChromium& chromium) { chromium.RaiseFindResult(browser, count, activeMatchOrdinal); });
}

// Raises the event without touching the stored address, so currentAddress still gives the last one
// set by a creation or navigation.
void SimEngine::addressChange(const ICefBrowserRef& browser, const QString& url)
{
    onUi([&](TChromium& chromium) {
        const SimFrame frame(true, toU16(url));
        chromium.RaiseAddressChange(browser, &frame, url);
    });
}

void SimEngine::documentOrigin(const ICefBrowserRef& browser, const QString& origin)
{
    onUi([&](TChromium& chromium) { chromium.RaiseDocumentOriginChange(browser, origin); });
}

void SimEngine::zoomGesture(const ICefBrowserRef& browser, bool zoomIn)
{
    onUi([&](TChromium& chromium) { chromium.RaiseZoomGesture(browser, zoomIn); });
}

std::vector<std::u16string> SimEngine::contextMenu(const ICefBrowserRef& browser, std::vector<std::u16string> entries)
{
    // The model lives on this stack frame and is lent to the handler. What the handler leaves in
    // it is the result, so the caller sees removals as missing entries.
    SimMenuModel model(std::move(entries));
    onUi([&](TChromium& chromium) {
        const SimFrame frame(true, toU16(currentAddress()));
        chromium.RaiseBeforeContextMenu(browser, &frame, nullptr, &model);
    });
    return model.entries;
}

bool SimEngine::certificateError(const ICefBrowserRef& browser, int certError, const QString& requestUrl)
{
    // Without a component the certificate is refused.
    bool allowed = false;
    onUi([&](TChromium& chromium) {
        allowed = chromium.RaiseCertificateError(browser, certError, requestUrl, nullptr, nullptr);
    });
    return allowed;
}

SimEngine::DownloadAnswer SimEngine::beforeDownload(const ICefBrowserRef& browser, const SimDownloadItem* item,
                                                    const QString& suggestedName)
{
    // The callback lives only for this call, so only an answer given before the handler returns is
    // caught, and the component must not keep the pointer.
    SimBeforeDownloadCallback callback;
    onUi([&](TChromium& chromium) { chromium.RaiseBeforeDownload(browser, item, suggestedName, &callback); });
    return callback.answer;
}

void SimEngine::downloadUpdated(const ICefBrowserRef& browser, const SimDownloadItem& item)
{
    SimDownloadItemCallback callback;
    onUi([&](TChromium& chromium) { chromium.RaiseDownloadUpdated(browser, &item, &callback); });
}

void SimEngine::pdfFinished(bool ok)
{
    onUi([&](TChromium& chromium) { chromium.RaisePdfPrintFinished(ok); });
}

// Waits for the question to the component, not for the whole close. A pop-up without a dialog is
// closed on return; one with a dialog closes in a later task, so flush before reading the records.
void SimEngine::pageClose(const ICefBrowserRef& browser)
{
    m_ui->run([&] { runClose(browser); });
}

void SimEngine::closePopupWindow(const ICefBrowserRef& popup)
{
    // The window's close asks the application first, as the page's does.
    m_ui->run([&] { runClose(popup); });
}

bool SimEngine::openDialog(const ICefBrowserRef& browser, DialogKind kind)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const int id = browser->get_identifier();
    // A browser has one dialog at most. A dismissed dialog that has not returned still counts as
    // open. A refused one gets its outcome at once, as not accepted and dismissed.
    if (m_closingBrowsers.count(id) || m_openDialogs.count(id)) {
        m_dialogOutcomes.push_back({ id, kind, false, true });
        return false;
    }
    m_openDialogs[id] = OpenDialog { kind };
    return true;
}

void SimEngine::answerDialog(const ICefBrowserRef& browser, bool accepted)
{
    endDialog(browser->get_identifier(), accepted, false);
}

bool SimEngine::dialogOpen(const ICefBrowserRef& browser) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_openDialogs.count(browser->get_identifier()) > 0;
}

// Ends a dialog in one of two ways: a user's answer removes it immediately, while a dismissal only
// marks it and leaves the removal to dialogReturned.
void SimEngine::endDialog(int browserId, bool accepted, bool dismissed)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto open = m_openDialogs.find(browserId);
        // The first outcome stands: an answer or a second dismissal after a dismissal changes
        // nothing and adds no record.
        if (open == m_openDialogs.end() || open->second.dismissed)
            return;
        m_dialogOutcomes.push_back({ browserId, open->second.kind, accepted, dismissed });
        if (!dismissed) {
            m_lifeEvents.push_back("dialog " + std::to_string(browserId));
            m_openDialogs.erase(open);
            return;
        }
        open->second.dismissed = true;
        // While held, the dialog stays in the map, so closes of its browser keep waiting until
        // returnDismissedDialogs.
        if (holdDismissedDialogs)
            return;
    }
    // The dialog's loop sees its answer on its next turn, after the call that dismissed it.
    m_ui->post([this, browserId] { dialogReturned(browserId); });
}

void SimEngine::returnDismissedDialogs()
{
    std::vector<int> dismissed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Turned off for good, so dialogs dismissed after this return by themselves.
        holdDismissedDialogs = false;
        for (const auto& [browserId, dialog] : m_openDialogs) {
            if (dialog.dismissed)
                dismissed.push_back(browserId);
        }
    }
    for (const int browserId : dismissed)
        m_ui->post([this, browserId] { dialogReturned(browserId); });
    // Closes that waited for these dialogs run inside the same tasks, so they too are complete
    // when this returns.
    m_ui->flush();
}

void SimEngine::dialogReturned(int browserId)
{
    ICefBrowserRef closing;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto open = m_openDialogs.find(browserId);
        // A return can be posted twice for one dialog, by endDialog and by returnDismissedDialogs;
        // the second finds no entry and stops. A newer dialog under the same id is not dismissed
        // and is left alone.
        if (open == m_openDialogs.end() || !open->second.dismissed)
            return;
        m_lifeEvents.push_back("dialog " + std::to_string(browserId));
        m_openDialogs.erase(open);
        const auto waiting = m_closesAfterDialog.find(browserId);
        if (waiting != m_closesAfterDialog.end()) {
            // Copied out so that browserClosed, which locks again and calls the component, runs
            // after the lock is released.
            closing = waiting->second;
            m_closesAfterDialog.erase(waiting);
        }
    }
    if (closing)
        browserClosed(closing);
}

void SimEngine::closeWhenFree(const ICefBrowserRef& browser)
{
    if (!browser)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Held: the close completes as the dialog's loop returns.
        if (m_openDialogs.count(browser->get_identifier())) {
            // Keyed by browser id, so two closes waiting on the same dialog end in one
            // RaiseBeforeClose.
            m_closesAfterDialog[browser->get_identifier()] = browser;
            return;
        }
    }
    browserClosed(browser);
}

void SimEngine::browserClosed(const ICefBrowserRef& browser)
{
    TChromium* chromium = this->chromium();
    // With no component the close leaves no life event either.
    if (!chromium || !browser)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A dialog still open here would be a browser ending inside its own dialog.
        if (m_openDialogs.count(browser->get_identifier()))
            m_lifeEvents.push_back("closed during a dialog " + std::to_string(browser->get_identifier()));
        m_lifeEvents.push_back("closed " + std::to_string(browser->get_identifier()));
    }
    // Last and outside the lock, so the handler can read the records and finds "closed" already
    // among them.
    chromium->RaiseBeforeClose(browser);
}

// Asked on the io thread, unlike the page events, and the caller waits for the answer. Without a
// component the load is cancelled.
TCefReturnValue SimEngine::beforeResourceLoad(const ICefBrowserRef& browser, const QString& url)
{
    TCefReturnValue answer = RV_CANCEL;
    m_io->run([&] {
        if (TChromium* chromium = this->chromium()) {
            const SimRequest request(toU16(url));
            answer = chromium->RaiseBeforeResourceLoad(browser, nullptr, &request, nullptr);
        }
    });
    return answer;
}

bool SimEngine::resourceResponse(const ICefBrowserRef& browser, const QString& url, int status)
{
    // False is also the answer when no component is there.
    bool answer = false;
    m_io->run([&] {
        if (TChromium* chromium = this->chromium()) {
            const SimRequest request(toU16(url));
            const SimResponse response(status);
            answer = chromium->RaiseResourceResponse(browser, nullptr, &request, &response);
        }
    });
    return answer;
}

#define SIM_RECORD_GETTER(type, name, member) \
    type SimEngine::name() const \
    { \
        std::lock_guard<std::mutex> lock(m_lock); \
        return member; \
    }
// Each getter returns a copy made under the lock, so the caller can walk it while engine threads
// go on recording. The type must have no comma outside parentheses, or the preprocessor would
// split it into two arguments; a type that needs one has to go in under an alias.
SIM_RECORD_GETTER(std::vector<SimEngine::Call>, navigations, m_navigations)
SIM_RECORD_GETTER(std::vector<SimEngine::CreateCall>, createCalls, m_createCalls)
SIM_RECORD_GETTER(int, createAttempts, m_createAttempts)
SIM_RECORD_GETTER(std::vector<bool>, closeRequests, m_closeRequests)
SIM_RECORD_GETTER(int, printCalls, m_printCalls)
SIM_RECORD_GETTER(std::vector<SimEngine::PdfCall>, pdfCalls, m_pdfCalls)
SIM_RECORD_GETTER(std::vector<double>, zoomLevels, m_zoomLevels)
SIM_RECORD_GETTER(std::vector<SimEngine::ZoomCall>, zoomCalls, m_zoomCalls)
SIM_RECORD_GETTER(std::vector<SimEngine::FindCall>, findCalls, m_findCalls)
SIM_RECORD_GETTER(std::vector<int>, stopFinds, m_stopFinds)
SIM_RECORD_GETTER(std::vector<int>, focusCalls, m_focusCalls)
SIM_RECORD_GETTER(std::vector<SimEngine::BarCall>, bars, m_bars)
SIM_RECORD_GETTER(int, dialogDismissals, m_dialogDismissals)
SIM_RECORD_GETTER(std::vector<SimEngine::DialogOutcome>, dialogOutcomes, m_dialogOutcomes)
SIM_RECORD_GETTER(std::vector<std::string>, lifeEvents, m_lifeEvents)
SIM_RECORD_GETTER(std::vector<SimEngine::CommandCall>, browserCommands, m_browserCommands)
SIM_RECORD_GETTER(std::vector<int>, browserPrints, m_browserPrints)
SIM_RECORD_GETTER(int, movedNotifications, m_moved)
SIM_RECORD_GETTER(std::vector<bool>, modalLoopCalls, m_modalLoop)
SIM_RECORD_GETTER(std::vector<SimEngine::IconCall>, iconCalls, m_icons)
SIM_RECORD_GETTER(std::vector<int>, reloads, m_reloads)
SIM_RECORD_GETTER(std::vector<SimEngine::HtmlCall>, htmlCalls, m_htmlCalls)
SIM_RECORD_GETTER(std::vector<int>, abandonedLoads, m_abandonedLoads)
SIM_RECORD_GETTER(SimEngine::SettledDownloads, settledDownloads, m_settledDownloads)
SIM_RECORD_GETTER(std::vector<uint32_t>, forgottenDownloads, m_forgottenDownloads)
SIM_RECORD_GETTER(std::vector<SimEngine::LogLine>, logLines, m_logs)
SIM_RECORD_GETTER(std::vector<std::string>, runtimeCalls, m_runtimeCalls)
SIM_RECORD_GETTER(TCefRuntimeSettings, initializedSettings, m_settings)
SIM_RECORD_GETTER(QStringList, initializedSwitches, m_switches)
SIM_RECORD_GETTER(QString, currentAddress, m_currentAddress)
#undef SIM_RECORD_GETTER
