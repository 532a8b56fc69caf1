// A browser's page: Qt WebEngine's page whose new windows (pop-ups) the component backend makes
// and whose JavaScript dialogs are the client's own.
#pragma once

#include "engine/qt/qt_javascript_dialogs.h"
#include "engine/qt/qt_page_going.h"

#include <QPointer>
#include <QWebEnginePage>

#include <functional>

class QtBrowserHost;

// Main thread only.
class QtWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    using WindowFactory = std::function<QWebEnginePage*(WebWindowType type)>;
    QtWebPage(QWebEngineProfile* profile, WindowFactory factory)
        : QWebEnginePage(profile, nullptr), m_factory(std::move(factory)), m_dialogs(this) { }
    ~QtWebPage() override { MarkPageGoing(*this); }

    QtJavaScriptDialogs& javaScriptDialogs() { return m_dialogs; }
    // The browser whose page this is: each dialog the page opens holds it while it runs, and
    // goes when it ends. Set by the host.
    void setHost(QtBrowserHost* host);
    QtBrowserHost* host() const;

protected:
    // ^QWebEnginePage
    QWebEnginePage* createWindow(WebWindowType type) override;
    // The client's print address is for the page's print() only: never a place to go to.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // Opens in the user's documents (or the folder last chosen), not the process's working folder.
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    // The engine's log is off: pages' console messages go nowhere.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override { }
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;

private:
    QtJavaScriptDialogs::Answer runDialog(QtJavaScriptDialogs::Kind kind, const QUrl& origin, const QString& msg,
                                          const QString& defaultValue = QString());

    WindowFactory m_factory;
    QtJavaScriptDialogs m_dialogs;
    QPointer<QtBrowserHost> m_host;
};

// Readies a page about to be returned from createWindow so that the contents the engine puts into
// it survive a document written by the opener. A window that shows the page must be shown only
// after the event loop's zero timers due now (a timer of 1 ms, precise, comes after them).
void PrepareForAdoption(QWebEnginePage& page);
