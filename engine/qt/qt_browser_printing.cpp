#include "engine/qt/qt_browser_printing.h"

#include "engine/message_box.h"
#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_print_job.h"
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

QtBrowserPrinting::QtBrowserPrinting(QtBrowserHost& host, Shared shared)
    : m_host(host)
    , m_shared(std::move(shared))
{
    m_clock.start();
    QtWebPage* page = host.page();
    if (m_shared.requests) {
        m_printKey = m_shared.requests->addPage(page, [this](const QtPrintRequest& request, std::function<void()> done) {
            pageRequested(request, std::move(done));
        });
    }
    // Print requests the page's own window.print() does not make (the PDF viewer's button, a frame
    // that had no scripts yet) come from Qt once the page has gone on: the page is printed.
    connect(page, &QWebEnginePage::printRequested, this, [this] { pageRequested(QtPrintRequest(), nullptr); });
    // Whatever the engine was making of the page for its print never comes.
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        if (m_job)
            m_job->rendererGone();
    });
    // The page is no longer asked for by its key once the host has ended.
    connect(&host, &QtBrowserHost::ended, this, [this] { forgetPage(); });
}

QtBrowserPrinting::~QtBrowserPrinting()
{
    forgetPage();
}

void QtBrowserPrinting::forgetPage()
{
    if (m_shared.requests && !m_printKey.isEmpty())
        m_shared.requests->removePage(m_printKey);
    m_printKey.clear();
}

void QtBrowserPrinting::passRequest(QWebEngineUrlRequestInfo& info)
{
    if (m_shared.requests)
        m_shared.requests->passRequest(m_printKey, info);
}

bool QtBrowserPrinting::printing() const
{
    return m_job != nullptr;
}

bool QtBrowserPrinting::closeAfterPrint(std::function<void()> closeDue)
{
    if (!m_job)
        return false;
    m_closeDue = std::move(closeDue);
    return true;
}

void QtBrowserPrinting::pageRequested(const QtPrintRequest& request, std::function<void()> done)
{
    // The page waits in its call while the dialog is up. A page that keeps asking is ignored for a
    // while (policies/print_throttle.h), and a request that comes while the page's last print is
    // still under way is dropped, not kept for later: the page's call returns at once.
    const int64_t now = m_clock.elapsed();
    const bool allowed = !m_host.closing() && m_host.window() && !m_job
        && AllowScriptedPrint(m_history, now, request.userGesture);
    if (allowed) {
        startJob(request, UsersPrintFlow(), std::move(done), true);
        return;
    }
    ScriptedPrintEnded(m_history, now);
    if (done)
        done();
}

void QtBrowserPrinting::print(QtPrintJob::Flow flow)
{
    if (!m_job)
        startJob(QtPrintRequest(), flow, nullptr, false);
}

void QtBrowserPrinting::startJob(const QtPrintRequest& request, QtPrintJob::Flow flow, std::function<void()> done,
                                 bool scripted)
{
    if (m_host.closing() || !m_host.window() || !m_host.page() || m_job) {
        if (done)
            done();
        return;
    }
    // The browser stays, page and all, while its print is under way: a print the user accepted
    // keeps it until the engine has made its PDF, even when its window is closed meanwhile.
    auto hold = std::make_shared<QtBrowserHost::Hold>(m_host.hold());
    const QPointer<QtBrowserPrinting> self(this);
    QtPrintJob::Hooks hooks;
    hooks.pageMayGoOn = [self, done, scripted] {
        if (self && scripted)
            ScriptedPrintEnded(self->m_history, self->m_clock.elapsed());
        if (done)
            done();
    };
    hooks.engineDone = [hold] { hold->release(); };
    // The failure shows over the browser's window, or the component's once it has gone.
    const QPointer<QWidget> window(m_host.window()->window());
    hooks.failed = [window, fallback = m_shared.fallbackWindow](const QString& problem) {
        QWidget* owner = window ? window.data() : (fallback ? fallback() : nullptr);
        ShowMessageBoxNonModal(OneButtonBox(QStringLiteral("打印"), QStringLiteral("打印失败: %1").arg(problem),
                                            MessageBoxRequest::Icon::Warning, QStringLiteral("确定")),
                               owner);
    };
    hooks.ended = [self, hold] {
        hold->release();
        if (!self)
            return;
        self->m_job = nullptr;
        std::function<void()> closeDue = std::exchange(self->m_closeDue, nullptr);
        // From the event loop: the job is still on the stack.
        if (closeDue)
            QMetaObject::invokeMethod(self, std::move(closeDue), Qt::QueuedConnection);
    };
    // A dialog (the first, or the one after the default printer refused) goes with the browser.
    hooks.dialogShown = [self](QWidget* dialog) {
        if (self)
            self->m_host.adoptDialog(dialog);
    };
    QtBrowserWindow* browserWindow = m_host.window();
    auto* job = new QtPrintJob(m_host.page(), browserWindow->view(), browserWindow->window(), request,
                               m_shared.requests, m_shared.queue, flow, std::move(hooks));
    job->setParent(m_shared.jobs);
    m_job = job;
    connect(&m_host, &QtBrowserHost::endRequested, job, &QtPrintJob::browserEnding);
    job->start();
}

void QtBrowserPrinting::printToPdf(const QString& path, const TCefPdfPrintSettings& settings)
{
    // Laid out as the print dialog's prints are, so the saved file looks like what the printer
    // gives. Title and address would go to a header and footer, which a browser leaves off.
    PrintQueue* queue = m_shared.queue;
    TChromium* owner = m_shared.owner;
    QObject* jobs = m_shared.jobs;
    const QPointer<QtBrowserPrinting> self(this);
    queue->run([self, queue, owner, jobs, path, settings](PrintQueue::Ticket ticket) {
        const QPointer<QObject> alive(jobs);
        const auto finish = [queue, owner, alive, ticket](bool ok) {
            if (!alive)
                return;
            owner->RaisePdfPrintFinished(ok);
            queue->finished(ticket);
        };
        if (!self || !self->m_host.page()) {
            finish(false);
            return;
        }
        QtBrowserWindow* window = self->m_host.window();
        TellWhenAPrintDialogHoldsThePage(self->m_host.page(), window ? window->window() : nullptr);
        // The engine's part has a time limit too: a turn never stays taken.
        auto finished = std::make_shared<bool>(false);
        auto* limit = new QTimer(jobs);
        limit->setSingleShot(true);
        QObject::connect(limit, &QTimer::timeout, limit, [finish, finished, limit] {
            if (!std::exchange(*finished, true))
                finish(false);
            limit->deleteLater();
        });
        limit->start(kPrintEngineTimeLimitMs);
        const QPointer<QTimer> timer(limit);
        RenderForPrint(self->m_host.page(), paperFor(settings), marginsFor(settings), QPageRanges(),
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
