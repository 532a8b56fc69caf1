// One browser component over Qt WebEngine: its main browser in the host control and the pop-ups
// its pages open, each a page and a view in a window of its own. The component is the registry of
// its browsers' hosts (QtBrowserHost, which owns each browser's life) and carries the contract's
// operations to the right one. Engine signals become the component's events, raised through
// TChromium so it keeps its lifecycle state. Each concern lives in a file of its own:
// qt_chromium.cpp (making, closing), _loads, _keys, _downloads, _printing.
#pragma once

#include "engine/engine_backend.h"
#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_engine_objects.h"
#include "engine/qt/qt_preferences.h"
#include "engine/qt/qt_print_job.h"
#include "engine/qt/qt_web_page.h"
#include "engine/print_queue.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QKeyEvent;
class QMenu;
class QUrl;
class QWebEngineDownloadRequest;
class QWebEngineFullScreenRequest;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineUrlRequestInfo;
class QtBrowserWindow;
class QtWebEngine;
class TChromium;

// Main thread, but navigate, which may be called from any thread (it posts to the main thread).
class QtChromiumBackend : public ChromiumBackend {
public:
    QtChromiumBackend(QtWebEngine& engine, TChromium& owner);
    ~QtChromiumBackend() override;

    // ^ChromiumBackend
    bool createBrowser(TCEFWindowParent* host, const QString& address, const QVariantMap& preferences) override;
    void closeBrowser(bool force) override;
    void navigate(int browserId, const QString& address) override;
    QString currentAddress() const override;
    void print() override;
    void printToPdf(const QString& path, const QString& title, const QString& url,
                    const TCefPdfPrintSettings& settings) override;
    void setZoomLevel(int browserId, double level) override;
    void runBrowserCommand(int browserId, TCefBrowserCommand command) override;
    void printBrowser(int browserId) override;
    void find(int browserId, const QString& text, bool forward, bool findNext) override;
    void stopFinding(int browserId) override;
    void focusBrowser(int browserId) override;
    void placeBar(int browserId, QWidget* bar, TCefBarPlace place) override;
    void dismissPageDialogs() override;
    void notifyMoved() override;
    void setWindowIcon(TCefWindowHandle window, const QIcon& icon) override;
    void reloadBrowser(int browserId) override;
    void showHtml(int browserId, const QString& html) override;
    QString browserAddress(int browserId) const override;
    void abandonMainFrameLoad(int errorCode) override;
    void settleHeldDownload(uint32_t downloadId, bool goOn) override;

    // The engine's shutdown: pages and pop-up windows go now, before the profile; no event follows.
    void releaseEngineObjects();

private:
    QtBrowserHost* makeBrowser(bool popup, QWidget* host);
    // OnAfterCreated from the event loop, ahead of the new browser's own events.
    void reportCreated(int id);
    QWebEnginePage* openPopup();
    // Pop-up windows open now (not closing).
    int openPopupCount() const;
    QtBrowserHost* find(int id) const;
    QtBrowserHost* findPage(const QWebEnginePage* page) const;
    QtBrowserHost* mainBrowser() const;

    // ^Life span
    void pageRequestsClose(int id);
    bool popupWindowCloses(int id);
    void carryOutClose(QtBrowserHost& browser, TCefCloseBrowserAction action);
    // The host has ended: it leaves the registry and the close is complete.
    void hostEnded(int id);

    // ^Engine signals
    void loadingChanged(int id, const QWebEngineLoadingInfo& info);
    void responseArrived(int id);
    void renderProcessTerminated(int id, int status);
    // The page asks to enter or leave full screen: the shell changes the window, the page is
    // answered once its view has the size of the new state.
    void fullScreenRequested(int id, QWebEngineFullScreenRequest request);
    // Runs the task on the browser's page from the event loop, if the browser still lives then.
    void postToPage(int id, std::function<void(QWebEnginePage&)> task);
    bool preKey(int id, QKeyEvent* event);
    bool unhandledKey(int id, QKeyEvent* event);
    // Ctrl+wheel goes to the page first; the engine zooms by steps of its own when the page leaves
    // it, which is taken back and reported as the gesture, so the component's steps apply.
    void zoomWheel(int id);
    void checkZoomGesture(int id);
    void contextMenu(int id, QMenu* menu, const QPoint& position);
    void beforeResourceLoad(int id, QWebEngineUrlRequestInfo& info);
    // The page's window.print(): the print flow, then done() lets the page's call return.
    void pagePrintRequested(int id, const QtPrintRequest& request, std::function<void()> done);
    // A print job for the browser; done() once the page may go on; straight: to the default
    // printer without a dialog where it can.
    void startPrintJob(int id, const QtPrintRequest& request, std::function<void()> done, bool scripted, bool straight);
    void printFailed(int id, const QString& problem);
    void forgetPage(const QtBrowserHost& browser);
    void downloadRequested(QWebEngineDownloadRequest* download);
    void closeIfOnlyDownload(int id, const QUrl& downloadUrl);
    // The address of the page that started a download of the browser (fully encoded).
    QString startingPageUrl(const QtBrowserHost& browser, const QUrl& downloadUrl) const;
    // Raises the download's updates to the shell, and clears up the parts Qt leaves.
    void followDownload(const std::shared_ptr<QtBrowser>& ref, QWebEngineDownloadRequest* download,
                        const QString& pageUrl);

    QtWebEngine& m_engine;
    TChromium& m_owner;
    // Receiver of every connection and posted call: they end with the backend.
    std::unique_ptr<QObject> m_context;
    // The registry: every browser's host from its making until it ends, the main browser first
    // while it lives. The hosts end themselves (QtBrowserHost).
    std::vector<QPointer<QtBrowserHost>> m_browsers;
    QVariantMap m_preferences; // given at creation; pop-ups get them too
    QtPagePreferences m_pagePreferences;
    PrintQueue m_printQueue;
    QElapsedTimer m_clock; // times the pages' print requests
    struct DownloadTarget {
        QString path;
        QPointer<QWebEngineDownloadRequest> request;
        QString pageUrl; // of the page that started it
    };
    std::map<quint32, DownloadTarget> m_downloadTargets; // by the download's id, for the run
    struct HeldDownload {
        int browserId = 0;
        QUrl url; // asked for again when let go
    };
    std::map<quint32, HeldDownload> m_heldDownloads; // by the download's id, until settled
};
