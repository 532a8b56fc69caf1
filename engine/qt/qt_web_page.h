// A browser's page: Qt WebEngine's page whose new windows (pop-ups) the component backend makes
// and whose JavaScript dialogs are the client's own.
#pragma once

#include "engine/qt/qt_javascript_dialogs.h"

#include <QWebEnginePage>

#include <functional>

// Main thread only.
class QtWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    using WindowFactory = std::function<QWebEnginePage*(WebWindowType type)>;
    QtWebPage(QWebEngineProfile* profile, WindowFactory factory)
        : QWebEnginePage(profile, nullptr), m_factory(std::move(factory)), m_dialogs(this) { }

    QtJavaScriptDialogs& javaScriptDialogs() { return m_dialogs; }
    // Deletes the page now, or, while one of its dialogs waits in a loop of its own (the engine's
    // call into the page still under way), once that loop is over.
    void release();

protected:
    // ^QWebEnginePage
    QWebEnginePage* createWindow(WebWindowType type) override;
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
    bool m_released = false;
};

// Readies a page about to be returned from createWindow so that the contents the engine puts into
// it survive a document written by the opener. A window that shows the page must be shown only
// after the event loop's zero timers due now (a timer of 1 ms, precise, comes after them).
void PrepareForAdoption(QWebEnginePage& page);
