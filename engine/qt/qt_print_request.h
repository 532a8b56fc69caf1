// A page's window.print() as a browser's: it prints the document that called it (the page, or a
// frame's document alone) and returns once the print flow has ended. Qt 6.4 reports a page's print
// only after the page has gone on, and never says which frame asked, so each document's print()
// asks the client over a scheme of its own, with a synchronous request from a script world the
// page cannot reach, carrying a frame's document as it is at the call.
//
// Only the page's own documents can ask: the page's request hook adds its key (a secret that is
// new with each document the page loads and is never shown to any script) to each request, and a
// request must be a script's (navigating a frame or the page to the scheme is refused), from the
// origin of the document it names.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <map>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineUrlRequestInfo;

// What a document asks to have printed.
struct QtPrintRequest {
    bool wholePage = true; // the page's main document; else a frame's, given below
    QString html; // the frame's document as it was at the call
    QUrl baseUrl; // where its relative addresses point
    QString title;
    bool userGesture = false; // made in answer to a click or key in the page
    // The document's print() waits for the flow (its renderer, shared by the pages of its site,
    // runs nothing else meanwhile).
    bool callWaits = false;
};

// Main thread only.
class QtPrintRequests : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // The page's request; calls done() once the page's call may return.
    using PrintHandler = std::function<void(const QtPrintRequest& request, std::function<void()> done)>;

    // Before the profile exists: the scheme's place in the engine's security model.
    static void RegisterScheme();
    static bool IsPrintAddress(const QUrl& url);
    explicit QtPrintRequests(QWebEngineProfile* profile);

    // The page's documents ask through here from now on; returns the page's name for the calls
    // below.
    QString addPage(QWebEnginePage* page, PrintHandler handler);
    void removePage(const QString& name);
    // For the page's request hook, with each request of the page: a new document gets a new key,
    // the page's requests to the scheme get the current one, and anything but a script's request
    // to the scheme is blocked.
    void passRequest(const QString& name, QWebEngineUrlRequestInfo& info);

    // A document of the client's own, served once to the page that loads the address returned
    // (for documents too large to hand over in place).
    QUrl serveDocument(const QByteArray& html);

    // ^QWebEngineUrlSchemeHandler
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    struct Page {
        QWebEnginePage* page = nullptr;
        PrintHandler handler;
        QByteArray key; // the current document's
        QString parts; // a frame's document arriving in pieces
        int partCount = 0;
        bool pending = false; // a request waits for its answer
    };
    QString pageForKey(const QByteArray& key) const;

    std::map<QString, Page> m_pages; // by the page's name
    std::map<QString, QByteArray> m_documents; // served once, by their token
};
