// Printing: the page's own print requests, Ctrl+P and the menu's Print (each a print job:
// qt_print_job.h), and the menu's Print to PDF; the engine's part of each one at a time
// (engine/print_queue.h).
#include "engine/qt/qt_chromium.h"

#include "engine/message_box.h"
#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_print_job.h"
#include "engine/qt/qt_print_request.h"
#include "engine/qt/qt_web_engine.h"
#include "engine/qt/qt_web_page.h"
#include "engine/qt/qt_web_view.h"
#include "engine/tchromium.h"

#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace {
constexpr PaperMm kA4 { 210, 297 };

// What the caller of Print to PDF named; zero leaves paper and margins as a browser chooses them.
PaperMm paperFor(const TCefPdfPrintSettings& settings)
{
    // Sizes come in micrometres.
    if (settings.page_width > 0 && settings.page_height > 0) {
        const PaperMm paper { settings.page_width / 1000.0, settings.page_height / 1000.0 };
        return settings.landscape ? PaperMm { paper.height, paper.width } : paper;
    }
    return settings.landscape ? PaperMm { kA4.height, kA4.width } : kA4;
}

std::optional<QMarginsF> marginsFor(const TCefPdfPrintSettings& settings)
{
    if (settings.margin_type == 1) // none
        return QMarginsF();
    if (settings.margin_type == 3) // custom, in millimetres
        return QMarginsF(settings.margin_left, settings.margin_top, settings.margin_right, settings.margin_bottom);
    return std::nullopt;
}
} // namespace

// ^Printing

void QtChromiumBackend::forgetPage(const QtBrowserHost& browser)
{
    if (QtPrintRequests* requests = m_engine.printRequests(); requests && !browser.printKey.isEmpty())
        requests->removePage(browser.printKey);
}

void QtChromiumBackend::pagePrintRequested(int id, const QtPrintRequest& request, std::function<void()> done)
{
    // The page waits in its call while the dialog is up. A page that keeps asking is ignored for a
    // while (policies/print_throttle.h), and a request that comes while the page's last print is
    // still under way is dropped, not kept for later: the page's call returns at once.
    QtBrowserHost* browser = find(id);
    const int64_t now = m_clock.elapsed();
    const bool allowed = browser && !browser->closing() && browser->window() && !browser->printJob
        && AllowScriptedPrint(browser->printHistory, now, request.userGesture);
    if (allowed) {
        startPrintJob(id, request, done, true, PrintsStraightToDefaultPrinter());
        return;
    }
    if (browser)
        ScriptedPrintEnded(browser->printHistory, now);
    if (done)
        done();
}

void QtChromiumBackend::print()
{
    // The menu's Print always asks, so the user can choose another printer or a file.
    QtBrowserHost* browser = mainBrowser();
    if (browser)
        startPrintJob(browser->id(), QtPrintRequest(), nullptr, false, false);
}

void QtChromiumBackend::printBrowser(int browserId)
{
    // The print key.
    startPrintJob(browserId, QtPrintRequest(), nullptr, false, PrintsStraightToDefaultPrinter());
}

void QtChromiumBackend::startPrintJob(int id, const QtPrintRequest& request, std::function<void()> done, bool scripted,
                                      bool straight)
{
    QtBrowserHost* browser = find(id);
    if (!browser || browser->closing() || !browser->window() || !browser->page() || browser->printJob) {
        if (done)
            done();
        return;
    }
    // The browser stays, page and all, while its print is under way: a print the user accepted
    // keeps it until the engine has made its PDF, even when its window is closed meanwhile.
    auto hold = std::make_shared<QtBrowserHost::Hold>(browser->hold());
    QtPrintJob::Hooks hooks;
    hooks.pageMayGoOn = [this, id, done, scripted] {
        if (QtBrowserHost* b = find(id); b && scripted)
            ScriptedPrintEnded(b->printHistory, m_clock.elapsed());
        if (done)
            done();
    };
    hooks.engineDone = [hold] { hold->release(); };
    hooks.failed = [this, id](const QString& problem) { printFailed(id, problem); };
    hooks.ended = [this, id, hold] {
        hold->release();
        QtBrowserHost* b = find(id);
        if (!b)
            return;
        b->printJob = nullptr;
        if (!std::exchange(b->closeAfterPrint, false))
            return;
        // From the event loop: the job is still on the stack.
        QMetaObject::invokeMethod(m_context.get(), [this, id] { pageRequestsClose(id); }, Qt::QueuedConnection);
    };
    hooks.dialogShown = [this, id](QWidget* dialog) {
        if (QtBrowserHost* b = find(id))
            b->adoptDialog(dialog);
    };
    auto* job = new QtPrintJob(browser->page(), browser->window()->view(), browser->window()->window(), request,
                               m_engine.printRequests(), &m_printQueue,
                               straight ? QtPrintJob::Flow::StraightToDefaultPrinter : QtPrintJob::Flow::Dialog,
                               std::move(hooks));
    job->setParent(m_context.get());
    browser->printJob = job;
    QObject::connect(browser, &QtBrowserHost::endRequested, job, &QtPrintJob::browserEnding);
    job->start();
}

void QtChromiumBackend::printFailed(int id, const QString& problem)
{
    QtBrowserHost* browser = find(id);
    QtBrowserHost* main = mainBrowser();
    QWidget* owner = browser && browser->window() ? browser->window()->window()
                                                  : (main && main->window() ? main->window()->window() : nullptr);
    ShowMessageBoxNonModal(OneButtonBox(QStringLiteral("打印"), QStringLiteral("打印失败: %1").arg(problem),
                                        MessageBoxRequest::Icon::Warning, QStringLiteral("确定")),
                           owner);
}

void QtChromiumBackend::printToPdf(const QString& path, const QString& /*title*/, const QString& /*url*/,
                                   const TCefPdfPrintSettings& settings)
{
    // Laid out as the print dialog's prints are, so the saved file looks like what the printer
    // gives. Title and address would go to a header and footer, which a browser leaves off.
    m_printQueue.run([this, path, settings](PrintQueue::Ticket ticket) {
        QtBrowserHost* browser = mainBrowser();
        const QPointer<QObject> alive(m_context.get());
        const auto finish = [this, alive, ticket](bool ok) {
            if (!alive)
                return;
            m_owner.RaisePdfPrintFinished(ok);
            m_printQueue.finished(ticket);
        };
        if (!browser || !browser->page()) {
            finish(false);
            return;
        }
        TellWhenAPrintDialogHoldsThePage(browser->page(), browser->window() ? browser->window()->window() : nullptr);
        // The engine's part has a time limit too: a turn never stays taken.
        auto finished = std::make_shared<bool>(false);
        auto* limit = new QTimer(m_context.get());
        limit->setSingleShot(true);
        QObject::connect(limit, &QTimer::timeout, limit, [finish, finished, limit] {
            if (!std::exchange(*finished, true))
                finish(false);
            limit->deleteLater();
        });
        limit->start(kPrintEngineTimeLimitMs);
        const QPointer<QTimer> timer(limit);
        RenderForPrint(browser->page(), paperFor(settings), marginsFor(settings), QPageRanges(),
                       [finish, finished, timer, path](const QByteArray& pdf) {
                           if (std::exchange(*finished, true))
                               return;
                           if (timer)
                               timer->deleteLater();
                           QSaveFile file(path);
                           finish(!pdf.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size()
                                  && file.commit());
                       });
    });
}
