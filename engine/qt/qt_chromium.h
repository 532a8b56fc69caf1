// One browser component over Qt WebEngine: its main browser in the host control and the pop-ups
// its pages open, each a page and a view in a window of its own. The component is the registry of
// its browsers' hosts (QtBrowserHost, which owns each browser's life and its concerns), makes
// them, carries out their close, and carries the contract's operations to the right one. Engine
// signals become the component's events, raised through TChromium so it keeps its lifecycle state.
// The profile's downloads (qt_downloads.h) ask it whose each download is.
#pragma once

#include "engine/engine_backend.h"
#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_downloads.h"
#include "engine/qt/qt_preferences.h"
#include "engine/print_queue.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QUrl;
class QWebEnginePage;
class QWebEngineUrlRequestInfo;
class QtBrowserLoads;
class QtBrowserWindow;
class QtWebEngine;
class TChromium;

// Main thread, but navigate, reloadBrowser, showHtml, settleHeldDownload and forgetDownload, which
// post to it from any thread.
class QtChromiumBackend : public ChromiumBackend, private QtDownloadClient {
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
    void forgetDownload(uint32_t downloadId) override;

    // The engine's shutdown: pages and pop-up windows go now, before the profile; no event follows.
    void releaseEngineObjects();
    // A page's notification that no notification service took: raised for the browser showing a
    // page of the origin, else the main browser. False when the component has no browser.
    bool raiseUnshownNotification(const QUrl& origin, const QString& title, const QString& body);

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

    // Runs the task on the browser's loads from the event loop, unless the browser is closing then.
    void postToLoads(int browserId, std::function<void(QtBrowserLoads&)> task);

    // ^Engine signals
    void beforeResourceLoad(int id, QWebEngineUrlRequestInfo& info);

    // ^QtDownloadClient
    Origin downloadOrigin(const QWebEnginePage* page, const QUrl& downloadUrl) const override;
    // A pop-up opened straight onto a download shows nothing and never will: it goes.
    void downloadAccepted(int browserId, const QUrl& downloadUrl) override;

    QtWebEngine& m_engine;
    TChromium& m_owner;
    // Receiver of every connection and posted call: they end with the backend.
    std::unique_ptr<QObject> m_context;
    // The registry: every browser's host from its making until it ends, the main browser first
    // while it lives. The hosts end themselves (QtBrowserHost).
    std::vector<QPointer<QtBrowserHost>> m_browsers;
    QVariantMap m_preferences; // given at creation; pop-ups get them too
    QtPagePreferences m_pagePreferences;
    PrintQueue m_printQueue; // one print or PDF at a time among the component's browsers
};
