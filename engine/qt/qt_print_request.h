// A page's window.print() that waits for the print flow, as a browser's does. Qt reports the call
// only after the page has gone on, so each page's main frame gets a window.print() that asks the
// client over a scheme of its own with a synchronous request: the page's script stays in the call
// until the client answers, once the print flow's dialog has closed.
#pragma once

#include <QString>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <map>

class QWebEnginePage;
class QWebEngineProfile;

// Main thread only.
class QtPrintRequests : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // The page's print request; calls done() once the page's call may return.
    using PrintRequest = std::function<void(std::function<void()> done)>;

    // Before the profile exists: the scheme's place in the engine's security model.
    static void RegisterScheme();
    explicit QtPrintRequests(QWebEngineProfile* profile);

    // The page's window.print() asks through here from now on; returns the page's key.
    QString addPage(QWebEnginePage* page, PrintRequest request);
    void removePage(const QString& key);

    // ^QWebEngineUrlSchemeHandler
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::map<QString, PrintRequest> m_pages; // by the page's key, a secret of the page's own script
};
