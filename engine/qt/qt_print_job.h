// One print, from the print dialog to the document in the printer's queue: the dialog (a heap
// object; the browser's end dismisses it as Cancel), the engine's PDF of the document laid out as
// a browser lays it out (policies/print_layout.h), and that PDF sent to its CUPS queue with the
// dialog's choices as the job's options, or written to the file chosen ("Print to file"). Only
// where CUPS does not know the printer does Qt's own printing take over (it prints bitmaps).
#pragma once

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

// Main thread only. Made by the printing concern for one print; deletes itself once ended.
class QtPrintJob : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> pageMayGoOn; // the page's print() may return (once)
        std::function<void()> engineDone; // the engine's part is over: the next print may start (once)
        std::function<void(const QString& problem)> failed; // for the user
        std::function<void()> ended; // the job is over, however it ended
    };
    // The page prints itself (request.wholePage) or a frame's document; its view prints Qt's way
    // where CUPS is absent. The dialog sits over dialogParent.
    QtPrintJob(QWebEnginePage* page, QtWebView* view, QWidget* dialogParent, QtPrintRequest request,
               QtPrintRequests* requests, Hooks hooks);
    ~QtPrintJob() override;

    void start();
    // The browser ends: an open dialog is dismissed as Cancel; a print the user has already
    // accepted goes on (the browser waits for the engine's part).
    void browserEnding();
    // The page's renderer died: an open dialog is dismissed as Cancel, and a print the engine was
    // making ends, as the dead renderer will never answer for it.
    void rendererGone();
    QWidget* dialog() const;
    // The user has accepted and the engine is still at its part: the page must stay till it is over.
    bool engineAtWork() const { return m_accepted && !m_engineWent && !m_ended; }

private:
    void dialogFinished(int result);
    void render();
    void rendered(const QByteArray& pdf);
    void end(const QString& problem = QString());
    void letPageGoOn();
    void letEngineGo();

    QPointer<QWebEnginePage> m_page;
    QPointer<QtWebView> m_view;
    QPointer<QWidget> m_dialogParent;
    QtPrintRequest m_request;
    QPointer<QtPrintRequests> m_requests;
    Hooks m_hooks;
    std::shared_ptr<QPrinter> m_printer;
    QPointer<QPrintDialog> m_dialog;
    QtPrintDocument* m_document = nullptr; // a frame's copy, owned
    QTimer m_timeLimit;
    bool m_accepted = false;
    bool m_pageWent = false;
    bool m_engineWent = false;
    bool m_ended = false;
};
