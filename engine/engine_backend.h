// What a backend supplies to the component layer. The product links the Qt WebEngine backend,
// tier-2 tests the simulated one; the entry (or the test's main) picks it once at start.
#pragma once

#include "engine/cef_types.h"

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class TChromium;
class TCEFWindowParent;
class QWidget;
struct TCefRuntimeSettings;

// One browser component's side in the engine. TChromium calls it only once its browser is ready
// (createBrowser aside), so no backend checks for that again. Main thread unless a method says
// otherwise.
class ChromiumBackend {
public:
    virtual ~ChromiumBackend() = default;
    // False while the engine cannot take the request; true when creation is under way.
    virtual bool createBrowser(TCEFWindowParent* host, const QString& address, const QVariantMap& preferences) = 0;
    virtual void closeBrowser(bool force) = 0;
    // Any thread, posted: the load-error handler calls it on the engine's UI thread. A browser
    // (main or pop-up) by identifier loads the address in its main frame; an id no longer alive is
    // ignored.
    virtual void navigate(int browserId, const QString& address) = 0;
    virtual QString currentAddress() const = 0;
    virtual void print() = 0;
    virtual void printToPdf(const QString& path, const QString& title, const QString& url,
                            const TCefPdfPrintSettings& settings) = 0;
    // A browser (main or pop-up) by identifier; an id no longer alive is ignored.
    virtual void setZoomLevel(int browserId, double level) = 0;
    virtual void runBrowserCommand(int browserId, TCefBrowserCommand command) = 0;
    // A pop-up's page printed as the main browser's is by print().
    virtual void printBrowser(int browserId) = 0;
    // Finds the text in the browser's page (a new search, or the next match either way); each
    // result is raised as OnFindResult. Stopping clears the marks.
    virtual void find(int browserId, const QString& text, bool forward, bool findNext) = 0;
    virtual void stopFinding(int browserId) = 0;
    // The keyboard goes to the browser's page.
    virtual void focusBrowser(int browserId) = 0;
    // The browser's window takes the widget at the place and owns it from then on; for an id no
    // longer alive the widget is deleted.
    virtual void placeBar(int browserId, QWidget* bar, TCefBarPlace place) = 0;
    // Every JavaScript dialog open in any browser goes, as if cancelled.
    virtual void dismissPageDialogs() = 0;
    virtual void notifyMoved() = 0;
    // Any thread, posted: a browser (main or pop-up) loads its current address again, or shows the
    // given page in place of its own. An id no longer alive is ignored.
    virtual void reloadBrowser(int browserId) = 0;
    virtual void showHtml(int browserId, const QString& html) = 0;
    virtual QString browserAddress(int browserId) const = 0;
    // The main browser's pending main-frame load stops and is reported, on the engine UI thread, as
    // a load error with this code, as if the engine had given up on it.
    virtual void abandonMainFrameLoad(int errorCode) = 0;
    // Any thread, posted: a download the shell keeps behind a question of its own. Going on, its
    // state is reported again (an update on the engine UI thread), so the shell takes it up where
    // it stands; else it is cancelled, or only let go of when it had finished (the shell removes
    // its file). An id the engine does not know is ignored.
    virtual void settleHeldDownload(uint32_t downloadId, bool goOn) = 0;
    // Any thread, posted: a finished download the shell asks nothing more of (it keeps none behind
    // its question): the engine lets go of it, reports it no more, and a later settle finds
    // nothing. An id the engine does not know is ignored.
    virtual void forgetDownload(uint32_t downloadId) = 0;
    // Engine UI thread: the pop-up icon is set by the thread that owns the pop-up's window.
    virtual void setWindowIcon(TCefWindowHandle window, const QIcon& icon) = 0;
};

// The engine runtime of the process. Main thread.
class RuntimeBackend {
public:
    virtual ~RuntimeBackend() = default;
    // Runs an engine subprocess's whole life; returns its exit code (it may also never return).
    virtual int executeProcess(int argc, char** argv) = 0;
    // Files the engine needs, given the settings in force (the start refuses to go on without them).
    virtual QStringList missingEngineFiles(const TCefRuntimeSettings& settings) const = 0;
    // Empty when the engine's version and the helper's architecture fit; else the problem.
    virtual QString versionProblem() const = 0;
    virtual bool loadLibrary(QString& problem) = 0;
    virtual bool initialize(const TCefRuntimeSettings& settings, const QStringList& switches) = 0;
    virtual void shutdown() = 0;
    virtual void setModalLoop(bool modal) = 0;
    virtual void log(const QString& text, int severity) = 0;
};

// One per process, chosen on the main thread at start. Main thread only.
class EngineBackend {
public:
    virtual ~EngineBackend() = default;
    // The component's side in the engine; null while the engine has not started, in which case
    // the engine gives it one later (TChromium::AttachBackend) and keeps its browser request until
    // then (requestBrowser).
    virtual std::unique_ptr<ChromiumBackend> createChromium(TChromium& owner) = 0;
    // A component still without its side asks for its browser: made once the engine has started.
    // False when the engine will not start for it.
    virtual bool requestBrowser(TChromium& /*owner*/, TCEFWindowParent* /*host*/, const QString& /*address*/,
                                const QVariantMap& /*preferences*/)
    {
        return false;
    }
    // The waiting request is dropped and the engine is not started for it; true when one waited.
    virtual bool cancelBrowserRequest(TChromium& /*owner*/) { return false; }
    // A component still without its side goes: nothing is attached to it later.
    virtual void componentGone(TChromium& /*owner*/) { }
    virtual std::unique_ptr<RuntimeBackend> createRuntime() = 0;
    // Before the application object exists (main process only): what the engine needs set early.
    virtual void prepareApplication(const TCefRuntimeSettings& /*settings*/) { }
    // Arguments appended to the application object's command line (main process only). Qt
    // WebEngine takes its switches from there, so they are known before the application exists.
    virtual QStringList applicationArguments(const TCefRuntimeSettings& /*settings*/,
                                             const QStringList& /*switches*/) const
    {
        return QStringList();
    }
    // The application object has just been made (main process only): the engine's own start may
    // begin what needs nothing of the main thread, beside the window's making and first paint.
    virtual void applicationMade() { }
};

// Picks the backend for the whole process; called once, before the runtime object is made.
void UseEngineBackend(EngineBackend* backend);
EngineBackend& CurrentEngineBackend();
