// A browser's printing: its page's own print requests (window.print(), the PDF viewer's button),
// the user's print of the page (the menu, Ctrl+P) and the menu's Print to PDF, the engine's part of
// each in its turn of the component's print queue (engine/print_queue.h); a print is a job
// (qt_print_job.h) that holds the browser until the engine has made its document.
//
// Owned by its QtBrowserHost, made once the host has its page and window, and gone with the host;
// a job under way outlives it (the job's parent is the component's) and finds it gone. Main thread
// only.
#pragma once

#include "engine/cef_types.h"
#include "engine/print_queue.h"
#include "engine/qt/qt_print_job.h"
#include "engine/qt/qt_print_request.h"
#include "policies/print_throttle.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWebEngineUrlRequestInfo;
class QWidget;
class QtBrowserHost;
class TChromium;

class QtBrowserPrinting : public QObject {
public:
    // What the browser's prints share with the component's other browsers.
    struct Shared {
        TChromium* owner = nullptr;
        PrintQueue* queue = nullptr; // one print or PDF at a time in the whole component
        QtPrintRequests* requests = nullptr; // where the page's print() asks; null without one
        QObject* jobs = nullptr; // parent of the jobs, which may outlive the browser
        // The window a print's failure shows over once the browser's own has gone.
        std::function<QWidget*()> fallbackWindow;
    };

    QtBrowserPrinting(QtBrowserHost& host, Shared shared);
    ~QtBrowserPrinting() override;

    // The user's own print, with the dialog or straight to the default printer.
    void print(QtPrintJob::Flow flow);
    // The page's document saved as a PDF at the path, laid out as the print dialog's prints are;
    // raised as OnPdfPrintFinished.
    void printToPdf(const QString& path, const TCefPdfPrintSettings& settings);
    // For the page's request hook: its print requests carry the page's key.
    void passRequest(QWebEngineUrlRequestInfo& info);
    // The page asked to close: a page that prints and closes itself (a receipt pop-up) closes once
    // its print is over, as its print() would have returned only then in a browser. True when the
    // close waits for that; `closeDue` is called then.
    bool closeAfterPrint(std::function<void()> closeDue);
    bool printing() const;

private:
    // The page's window.print(): the print flow, then done() lets the page's call return.
    void pageRequested(const QtPrintRequest& request, std::function<void()> done);
    // The print flow; done() once the page may go on.
    void startJob(const QtPrintRequest& request, QtPrintJob::Flow flow, std::function<void()> done, bool scripted);
    void forgetPage();

    QtBrowserHost& m_host;
    Shared m_shared;
    QString m_printKey; // how the page's window.print() reaches the print flow
    ScriptedPrintHistory m_history; // the page's own print requests
    QElapsedTimer m_clock; // times them
    QPointer<QtPrintJob> m_job; // the print under way
    std::function<void()> m_closeDue; // the page asked to close while it printed
};
