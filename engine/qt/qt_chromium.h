// One browser component over Qt WebEngine: its main browser in the host control and the pop-ups
// its pages open, each a page and a view in a window of its own. Engine signals become the
// component's events, raised through TChromium so it keeps its lifecycle state.
#pragma once

#include "engine/engine_backend.h"
#include "engine/qt/qt_engine_objects.h"
#include "engine/qt/qt_preferences.h"
#include "engine/qt/qt_web_page.h"
#include "engine/print_queue.h"
#include "policies/print_throttle.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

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
    void navigate(const QString& address) override;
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

    // The engine's shutdown: pages and pop-up windows go now, before the profile; no event follows.
    void releaseEngineObjects();

private:
    struct Browser {
        int id = 0;
        bool popup = false;
        std::shared_ptr<QtBrowser> ref;
        QPointer<QtWebPage> page;
        QPointer<QtBrowserWindow> window;
        QMetaObject::Connection windowGone;
        bool closing = false; // the close was answered with other than cbaCancel
        bool fullScreen = false;
        QPointer<QObject> fullScreenAnswer; // a full-screen request waiting for the view's new size
        bool awaitingResponse = false; // a main-frame load started and its answer has not come
        double zoomFactor = 1.0; // the step the component last applied
        int zoomChecksLeft = 0; // looks left for a zoom of the engine's own after Ctrl+wheel
        QString printKey; // how the page's window.print() reaches the print flow
        ScriptedPrintHistory printHistory; // the page's own print requests
    };

    Browser* makeBrowser(bool popup, QWidget* host);
    // OnAfterCreated from the event loop, ahead of the new browser's own events.
    void reportCreated(int id);
    QWebEnginePage* openPopup();
    // Pop-up windows open now (not closing).
    int openPopupCount() const;
    Browser* find(int id) const;
    Browser* findPage(const QWebEnginePage* page) const;
    Browser* mainBrowser() const;

    // ^Life span
    void pageRequestsClose(int id);
    bool popupWindowCloses(int id);
    void carryOutClose(Browser& browser, TCefCloseBrowserAction action);
    void windowDestroyed(int id);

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
    void pagePrintRequested(int id, const std::function<void()>& done);
    void forgetPage(const Browser& browser);
    void downloadRequested(QWebEngineDownloadRequest* download);
    void closeIfOnlyDownload(int id, const QUrl& downloadUrl);
    // Raises the download's updates to the shell, and clears up the parts Qt leaves.
    void followDownload(const std::shared_ptr<QtBrowser>& ref, QWebEngineDownloadRequest* download);

    QtWebEngine& m_engine;
    TChromium& m_owner;
    // Receiver of every connection and posted call: they end with the backend.
    std::unique_ptr<QObject> m_context;
    std::vector<std::unique_ptr<Browser>> m_browsers; // the main browser first, while it lives
    QVariantMap m_preferences; // given at creation; pop-ups get them too
    QtPagePreferences m_pagePreferences;
    PrintQueue m_printQueue;
    QElapsedTimer m_clock; // times the pages' print requests
    struct DownloadTarget {
        QString path;
        QPointer<QWebEngineDownloadRequest> request;
    };
    std::map<quint32, DownloadTarget> m_downloadTargets; // by the download's id, for the run
};
