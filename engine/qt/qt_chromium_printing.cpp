// Printing: the page's own print requests, the print dialog and printing to PDF, one at a time.
#include "engine/qt/qt_chromium.h"

#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_print_request.h"
#include "engine/qt/qt_web_engine.h"
#include "engine/qt/qt_web_page.h"
#include "engine/qt/qt_web_view.h"
#include "engine/tchromium.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>

namespace {
// The margin Chromium gives a PDF when the settings leave it to the engine, in millimetres.
constexpr double kDefaultPdfMarginMm = 10.0;

QPageLayout pageLayoutFor(const TCefPdfPrintSettings& settings)
{
    // Sizes come in micrometres, custom margins in millimetres; zero leaves them to the engine.
    const QPageSize size = settings.page_width > 0 && settings.page_height > 0
        ? QPageSize(QSizeF(settings.page_width / 1000.0, settings.page_height / 1000.0), QPageSize::Millimeter)
        : QPageSize(QPageSize::A4);
    QMarginsF margins(kDefaultPdfMarginMm, kDefaultPdfMarginMm, kDefaultPdfMarginMm, kDefaultPdfMarginMm);
    if (settings.margin_type == 1) // none
        margins = QMarginsF();
    else if (settings.margin_type == 3) // custom
        margins = QMarginsF(settings.margin_left, settings.margin_top, settings.margin_right, settings.margin_bottom);
    return QPageLayout(size, settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins,
                       QPageLayout::Millimeter);
}
} // namespace

// ^Printing

void QtChromiumBackend::forgetPage(const QtBrowserHost& browser)
{
    if (QtPrintRequests* requests = m_engine.printRequests(); requests && !browser.printKey.isEmpty())
        requests->removePage(browser.printKey);
}

void QtChromiumBackend::pagePrintRequested(int id, const std::function<void()>& done)
{
    // With nothing else printing, the flow starts inside this call and its dialog runs to its end
    // here. Behind another print or a PDF it waits its turn, and the page goes on meanwhile: it
    // must not wait on work that may need its own renderer. A page that keeps asking is ignored
    // for a while (policies/print_throttle.h).
    QtBrowserHost* browser = find(id);
    if (browser && AllowScriptedPrint(browser->printHistory, m_clock.elapsed()))
        m_owner.PrintBrowser(id);
    // The dialog may have closed the page.
    if ((browser = find(id)))
        ScriptedPrintEnded(browser->printHistory, m_clock.elapsed());
    if (done)
        done();
}

void QtChromiumBackend::print()
{
    QtBrowserHost* browser = mainBrowser();
    printBrowser(browser ? browser->id() : 0);
}

void QtChromiumBackend::printBrowser(int browserId)
{
    // Called from inside the page's print request, the dialog runs before the page's call returns
    // (unless another print or PDF is under way: the page's call returns, and the dialog follows).
    m_printQueue.run([this, browserId] {
        QtBrowserHost* browser = find(browserId);
        if (!browser || browser->closing() || !browser->window()) {
            m_printQueue.finished();
            return;
        }
        auto* printer = new QPrinter(QPrinter::HighResolution);
        // The dialog's loop may run inside an engine call of the page: the browser waits for it,
        // and its end dismisses the dialog.
        const QtBrowserHost::Hold hold = browser->hold();
        QPrintDialog dialog(printer, browser->window()->window());
        QObject::connect(browser, &QtBrowserHost::endRequested, &dialog, &QDialog::reject);
        // The dialog runs a loop of its own, in which the page may close itself and its view go.
        const QPointer<QtWebView> view = browser->window()->view();
        if (dialog.exec() != QDialog::Accepted || !view) {
            delete printer;
            m_printQueue.finished();
            return;
        }
        QObject::connect(
            view, &QWebEngineView::printFinished, m_context.get(),
            [this, printer](bool) {
                delete printer;
                m_printQueue.finished();
            },
            Qt::SingleShotConnection);
        view->print(printer);
    });
}

void QtChromiumBackend::printToPdf(const QString& path, const QString& /*title*/, const QString& /*url*/,
                                   const TCefPdfPrintSettings& settings)
{
    // Title and address would go to a header and footer, which Qt's PDF printing does not draw.
    m_printQueue.run([this, path, settings] {
        QtBrowserHost* browser = mainBrowser();
        if (!browser || !browser->page()) {
            m_owner.RaisePdfPrintFinished(false);
            m_printQueue.finished();
            return;
        }
        browser->page()->printToPdf(path, pageLayoutFor(settings));
    });
}
