// One print, from the print dialog to the document in the printer's queue: the dialog (a heap
// object; the browser's end dismisses it as Cancel), the engine's PDF of the document laid out as
// a browser lays it out (policies/print_layout.h), and that PDF sent to its CUPS queue with the
// dialog's choices as the job's options, or written to the file chosen ("Print to file"). Only
// where CUPS does not know the printer does Qt's own printing take over (it prints bitmaps).
//
// The dialog takes no turn of the print queue: a dialog left open holds up no other print or PDF.
// The job waits its turn only for the engine's part, which has a time limit.
//
// Straight to the printer (--kiosk-printing): no dialog, the default CUPS queue with its own
// defaults; the dialog shows after all where there is no default queue or CUPS refuses the job.
#pragma once

#include "engine/print_queue.h"
#include "engine/qt/qt_print_request.h"
#include "policies/print_layout.h"

#include <QMarginsF>
#include <QObject>
#include <QPageRanges>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QPrintDialog;
class QPrinter;
class QWebEnginePage;
class QWidget;
class QtPrintDocument;
class QtWebView;

// How long the engine may take over its part (laying the document out and making its PDF)
// before the job gives up on it and lets the next print start.
inline constexpr int kPrintEngineTimeLimitMs = 60 * 1000;

// Lays the page's document out as a browser prints it on the paper (the document's own @page
// margins and size winning, wide content shrunk to fit; `margins`, when given, replace the
// chosen ones) and hands back the engine's PDF, or nothing when the page went or the engine failed.
// Main thread.
void RenderForPrint(QWebEnginePage* page, const PaperMm& paper, const std::optional<QMarginsF>& margins,
                    const QPageRanges& ranges, std::function<void(const QByteArray& pdf)> done);

// A page's print() waiting for its dialog holds up its renderer, and so every page that shares it:
// the engine can make nothing of them until that dialog is answered. Tells the user so (a note
// over `owner`), when it is so for the page; true then. Main thread.
bool TellWhenAPrintDialogHoldsThePage(QWebEnginePage* page, QWidget* owner);


// Main thread only. Made by the printing concern for one print; deletes itself once ended.
class QtPrintJob : public QObject {
    Q_OBJECT
public:
    enum class Flow {
        Dialog, // the print dialog first
        StraightToDefaultPrinter, // the default queue at once; the dialog only where that fails
    };
    struct Hooks {
        std::function<void()> pageMayGoOn; // the page's print() may return (once)
        std::function<void()> engineDone; // the engine's part is over for the first time (once)
        std::function<void(const QString& problem)> failed; // for the user
        std::function<void()> ended; // the job is over, however it ended
        std::function<void(QWidget* dialog)> dialogShown; // for the browser to dismiss with it
    };
    // The page prints itself (request.wholePage) or a frame's document; its view prints Qt's way
    // where CUPS is absent. The dialog sits over dialogParent.
    // The engine's part waits its turn in the queue, which must outlive the job.
    QtPrintJob(QWebEnginePage* page, QtWebView* view, QWidget* dialogParent, QtPrintRequest request,
               QtPrintRequests* requests, PrintQueue* queue, Flow flow, Hooks hooks);
    ~QtPrintJob() override;

    void start();
    // The browser ends: an open dialog is dismissed as Cancel; a print the user has already
    // accepted goes on (the browser waits for the engine's part).
    void browserEnding();
    // The page's renderer died: an open dialog is dismissed as Cancel, and a print the engine was
    // making ends, as the dead renderer will never answer for it.
    void rendererGone();
    QWidget* dialog() const;
    // Its page waits in print() for it, and shares the other page's renderer.
    bool holdsRendererOf(QWebEnginePage* page) const;
    // The user has accepted and the engine is still at its part: the page must stay till it is over.
    bool engineAtWork() const { return m_accepted && !m_engineWent && !m_ended; }

private:
    void showDialog();
    void dialogFinished(int result);
    // Waits for the queue's turn, then has the engine make the document.
    void render();
    void renderInTurn(PrintQueue::Ticket ticket);
    void rendered(const QByteArray& pdf);
    void end(const QString& problem = QString());
    void letPageGoOn();
    void letEngineGo();

    QPointer<QWebEnginePage> m_page;
    QPointer<QtWebView> m_view;
    QPointer<QWidget> m_dialogParent;
    QtPrintRequest m_request;
    QPointer<QtPrintRequests> m_requests;
    PrintQueue* m_queue;
    Flow m_flow;
    Hooks m_hooks;
    PrintQueue::Ticket m_ticket = 0; // the turn the engine's part runs in, 0 outside it
    std::shared_ptr<QPrinter> m_printer;
    QPointer<QPrintDialog> m_dialog;
    QtPrintDocument* m_document = nullptr; // a frame's copy, owned
    QTimer m_timeLimit;
    bool m_accepted = false;
    bool m_straight = false; // going to the default printer without a dialog
    bool m_pageWent = false;
    bool m_engineWent = false; // the engine's part is over (for now: a refused print goes again)
    bool m_engineDoneTold = false;
    bool m_ended = false;
};

// How a page's print() and the print key print: straight to the default printer where the client
// was started with --kiosk-printing (in any of its forms), else with the dialog. Main thread, once
// the application exists.
QtPrintJob::Flow UsersPrintFlow();
