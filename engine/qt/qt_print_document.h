// A frame's document as it was when it asked to be printed, loaded on its own to be printed as a
// page of its own: no view, no scripts (what they made is already in the copy), no navigation
// after its first load, its resources fetched under the frame's own address.
#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

class QtPrintRequests;
class QWebEngineProfile;

// Main thread only. Owned by the print job that prints it.
class QtPrintDocument : public QWebEnginePage {
    Q_OBJECT
public:
    QtPrintDocument(QWebEngineProfile* profile, QObject* parent);
    ~QtPrintDocument() override;
    // Loads the document; loadFinished follows.
    void show(const QString& html, const QUrl& baseUrl, QtPrintRequests* requests);

protected:
    // ^QWebEnginePage
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override { }

private:
    bool m_loading = false;
};
