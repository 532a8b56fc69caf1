#include "engine/qt/qt_print_job.h"

#include "engine/message_box.h"
#include "engine/qt/qt_cups_printer.h"
#include "engine/qt/qt_print_document.h"
#include "engine/qt/qt_page_going.h"
#include "engine/qt/qt_web_view.h"
#include "policies/print_file_facts.h"
#include "policies/print_job_options.h"
#include "policies/switch_policy.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <algorithm>
#include <vector>

namespace {
// Main thread only: every job, for the pages they hold up.
std::vector<QtPrintJob*> g_jobs;

// An answered print dialog may still have a box of its own running on the stack (Qt's dialog asks
// from inside its accept, with a box parented to it): freed from a nested loop, it would free that
// box too. So it is taken from its window (which may end meanwhile) and freed once the thread is
// back in its main loop, where no dialog's loop runs.
void DeleteWhenNoLoopRuns(QWidget* dialog)
{
    if (QThread::currentThread()->loopLevel() <= 1) {
        delete dialog;
        return;
    }
    QTimer::singleShot(200, dialog, [dialog] { DeleteWhenNoLoopRuns(dialog); });
}

// Qt's CUPS printing keeps the further job options its dialog gathered (pages per sheet, the page
// set, the printer's own settings) under this print engine property, as name and value in turn.
constexpr auto kCupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// Run in the printed document, in the client's own world: what its @page rules say (the last
// rule that sets a value wins, rules for print or all media only) and the narrowest width its
// content can take. The page sees its root's style change and change back, nothing else.
constexpr char kMeasureScript[] = R"js((() => {
  const facts = { marginTop: '', marginRight: '', marginBottom: '', marginLeft: '', size: '', contentWidthPx: 0 };
  const forPrint = (media) => !media || (/\b(print|all)\b/i.test(media) && !/\bnot\b/i.test(media));
  const names = [['marginTop', 'margin-top'], ['marginRight', 'margin-right'], ['marginBottom', 'margin-bottom'],
                 ['marginLeft', 'margin-left'], ['size', 'size']];
  const visit = (rules) => {
    for (const rule of Array.from(rules || [])) {
      try {
        if (rule instanceof CSSPageRule) {
          if (rule.selectorText)
            continue;
          for (const [key, property] of names) {
            const value = rule.style.getPropertyValue(property);
            if (value)
              facts[key] = value.trim();
          }
        } else if (rule instanceof CSSMediaRule) {
          if (forPrint(rule.media.mediaText))
            visit(rule.cssRules);
        } else if (rule instanceof CSSSupportsRule) {
          visit(rule.cssRules);
        } else if (rule instanceof CSSImportRule) {
          if (rule.styleSheet && forPrint(rule.media.mediaText))
            visit(rule.styleSheet.cssRules);
        }
      } catch (e) {}
    }
  };
  for (const sheet of Array.from(document.styleSheets)) {
    try {
      if (forPrint(sheet.media.mediaText))
        visit(sheet.cssRules);
    } catch (e) {}
  }
  // The root's own box at its narrowest: its scroll width would be the window's in a document in
  // standards mode (the root scrolls the viewport there), so a receipt in a wide window would be
  // taken for wide content and shrunk.
  const root = document.documentElement;
  if (root) {
    const style = root.getAttribute('style');
    root.style.setProperty('width', 'min-content', 'important');
    facts.contentWidthPx = Math.ceil(root.getBoundingClientRect().width);
    if (document.scrollingElement !== root)
      facts.contentWidthPx = Math.max(facts.contentWidthPx, root.scrollWidth);
    style === null ? root.removeAttribute('style') : root.setAttribute('style', style);
  }
  return JSON.stringify(facts);
})())js";

// Content wider than the engine shrinks by itself is zoomed for print, and put back after.
QString zoomScript(double zoom)
{
    return QStringLiteral("(() => {"
                          "  if (!window.quelmarsaasPrintZoom) {"
                          "    window.quelmarsaasPrintZoom = document.createElement('style');"
                          "    (document.head || document.documentElement).appendChild(window.quelmarsaasPrintZoom);"
                          "  }"
                          "  window.quelmarsaasPrintZoom.textContent = '@media print { html { zoom: %1 !important } }';"
                          "})()")
        .arg(zoom, 0, 'f', 4);
}
// A page that shows a PDF in the engine's viewer prints the PDF itself, not the viewer around it:
// its bytes, read again from the page's own address (the engine's cache, the page's cookies; a
// blob: or data: address alike), base64; empty for any other page or when the read fails.
constexpr char kShownPdfScript[] = R"js((() => {
  if (document.contentType !== 'application/pdf')
    return '';
  try {
    const request = new XMLHttpRequest();
    request.open('GET', location.href, false);
    request.overrideMimeType('text/plain; charset=x-user-defined');
    request.send();
    if (request.status !== 200 && request.status !== 0)
      return '';
    const text = request.responseText;
    let bytes = '';
    for (let i = 0; i < text.length; i += 8192)
      bytes += String.fromCharCode.apply(null, Array.from(text.slice(i, i + 8192), c => c.charCodeAt(0) & 0xff));
    return btoa(bytes);
  } catch (e) {
    return '';
  }
})())js";

constexpr char kUnzoomScript[]
    = "(() => { if (window.quelmarsaasPrintZoom) { window.quelmarsaasPrintZoom.remove(); window.quelmarsaasPrintZoom = null; } })()";

PrintedDocumentFacts factsFrom(const QVariant& measured)
{
    const QJsonObject json = QJsonDocument::fromJson(measured.toString().toUtf8()).object();
    PrintedDocumentFacts facts;
    facts.marginTop = json.value(QStringLiteral("marginTop")).toString().toStdString();
    facts.marginRight = json.value(QStringLiteral("marginRight")).toString().toStdString();
    facts.marginBottom = json.value(QStringLiteral("marginBottom")).toString().toStdString();
    facts.marginLeft = json.value(QStringLiteral("marginLeft")).toString().toStdString();
    facts.size = json.value(QStringLiteral("size")).toString().toStdString();
    facts.contentWidthPx = json.value(QStringLiteral("contentWidthPx")).toDouble();
    return facts;
}

QPageLayout pageLayoutOf(const PrintLayout& layout, const std::optional<QMarginsF>& margins)
{
    const bool landscape = layout.page.width > layout.page.height;
    const QSizeF portrait = landscape ? QSizeF(layout.page.height, layout.page.width)
                                      : QSizeF(layout.page.width, layout.page.height);
    const QMarginsF chosen(layout.margins.left, layout.margins.top, layout.margins.right, layout.margins.bottom);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       margins.value_or(chosen), QPageLayout::Millimeter);
}

std::vector<std::pair<int, int>> rangesFromText(const QString& text)
{
    std::vector<std::pair<int, int>> ranges;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(QLatin1Char('-'));
        const int first = ends.value(0).trimmed().toInt();
        const int last = ends.size() > 1 ? ends.value(1).trimmed().toInt() : first;
        if (first > 0 && last >= first)
            ranges.emplace_back(first, last);
    }
    return ranges;
}

// The dialog's "print to file": the PDF goes to the file named, not to a printer.
bool PrintsToFile(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

PrintChoices choicesOf(QPrinter& printer)
{
    PrintChoices choices;
    choices.copies = printer.copyCount();
    choices.collate = printer.collateCopies();
    if (printer.printRange() == QPrinter::PageRange) {
        for (const QPageRanges::Range& range : printer.pageRanges().toRangeList())
            choices.pageRanges.emplace_back(range.from, range.to);
    }
    choices.media = printer.pageLayout().pageSize().key().toStdString();
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        choices.sides = PrintSides::OneSided;
        break;
    case QPrinter::DuplexAuto:
        choices.sides = PrintSides::Automatic;
        break;
    case QPrinter::DuplexLongSide:
        choices.sides = PrintSides::LongEdge;
        break;
    case QPrinter::DuplexShortSide:
        choices.sides = PrintSides::ShortEdge;
        break;
    }
    choices.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    choices.color = printer.colorMode() == QPrinter::Color;
    const QStringList more = printer.printEngine() ? printer.printEngine()->property(kCupsOptionsProperty).toStringList()
                                                   : QStringList();
    for (int i = 0; i + 1 < more.size(); i += 2) {
        // The dialog hands a page range to CUPS this way when it keeps it from the printer.
        if (more[i] == QLatin1String("page-ranges") && choices.pageRanges.empty())
            choices.pageRanges = rangesFromText(more[i + 1]);
        choices.more.emplace_back(more[i].toStdString(), more[i + 1].toStdString());
    }
    return choices;
}

void RenderPageForPrint(QWebEnginePage* page, const PaperMm& paper, const std::optional<QMarginsF>& margins,
                        const QPageRanges& ranges, std::function<void(const QByteArray& pdf)> done)
{
    if (!page) {
        done(QByteArray());
        return;
    }
    // Backgrounds as a browser prints them: only where the page's print styles ask
    // (-webkit-print-color-adjust: exact).
    page->settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, false);
    const QPointer<QWebEnginePage> target(page);
    page->runJavaScript(
        QString::fromUtf8(kMeasureScript), QWebEngineScript::ApplicationWorld,
        [target, paper, margins, ranges, done](const QVariant& measured) {
            if (!PageUsable(target)) {
                done(QByteArray());
                return;
            }
            const PrintLayout layout = ChoosePrintLayout(paper, factsFrom(measured));
            const QPageLayout pageLayout = pageLayoutOf(layout, margins);
            const bool zoomed = layout.zoom < 1.0;
            const auto print = [target, pageLayout, ranges, done, zoomed] {
                if (!PageUsable(target)) {
                    done(QByteArray());
                    return;
                }
                target->printToPdf(
                    [target, done, zoomed](const QByteArray& pdf) {
                        if (zoomed && PageUsable(target))
                            target->runJavaScript(QString::fromLatin1(kUnzoomScript), QWebEngineScript::ApplicationWorld);
                        done(pdf);
                    },
                    pageLayout, ranges);
            };
            if (zoomed)
                target->runJavaScript(zoomScript(layout.zoom), QWebEngineScript::ApplicationWorld,
                                      [print](const QVariant&) { print(); });
            else
                print();
        });
}

} // namespace

void RenderForPrint(QWebEnginePage* page, const PaperMm& paper, const std::optional<QMarginsF>& margins,
                    const QPageRanges& ranges, std::function<void(const QByteArray& pdf)> done)
{
    if (!page) {
        done(QByteArray());
        return;
    }
    const QPointer<QWebEnginePage> target(page);
    page->runJavaScript(QString::fromLatin1(kShownPdfScript), QWebEngineScript::ApplicationWorld,
                        [target, paper, margins, ranges, done](const QVariant& shown) {
                            const QByteArray pdf = QByteArray::fromBase64(shown.toString().toLatin1());
                            if (pdf.startsWith("%PDF-"))
                                done(pdf);
                            else if (!PageUsable(target))
                                done(QByteArray());
                            else
                                RenderPageForPrint(target, paper, margins, ranges, done);
                        });
}

bool TellWhenAPrintDialogHoldsThePage(QWebEnginePage* page, QWidget* owner)
{
    if (!page || page->renderProcessPid() <= 0)
        return false;
    const bool held = std::any_of(g_jobs.begin(), g_jobs.end(), [page](const QtPrintJob* job) {
        return job->holdsRendererOf(page);
    });
    if (held)
        ShowMessageBoxNonModal(OneButtonBox(QStringLiteral("打印等待"),
                                            QStringLiteral("另一个窗口的打印对话框还开着，页面在等它回答；"
                                                           "回答那个对话框后，这次打印才会继续。"),
                                            MessageBoxRequest::Icon::Information, QStringLiteral("确定")),
                               owner);
    return held;
}

QtPrintJob::Flow UsersPrintFlow()
{
    static const bool straight = [] {
        std::vector<std::string> arguments;
        for (const QString& argument : QCoreApplication::arguments())
            arguments.push_back(argument.toStdString());
        return HasSwitch(arguments, kKioskPrintingSwitch);
    }();
    return straight ? QtPrintJob::Flow::StraightToDefaultPrinter : QtPrintJob::Flow::Dialog;
}

QtPrintJob::QtPrintJob(QWebEnginePage* page, QtWebView* view, QWidget* dialogParent, QtPrintRequest request,
                       QtPrintRequests* requests, PrintQueue* queue, Flow flow, Hooks hooks)
    : m_page(page)
    , m_view(view)
    , m_dialogParent(dialogParent)
    , m_request(std::move(request))
    , m_requests(requests)
    , m_queue(queue)
    , m_flow(flow)
    , m_hooks(std::move(hooks))
{
    g_jobs.push_back(this);
    m_timeLimit.setSingleShot(true);
    connect(&m_timeLimit, &QTimer::timeout, this, [this] { end(QStringLiteral("打印超时")); });
}

bool QtPrintJob::holdsRendererOf(QWebEnginePage* page) const
{
    return m_request.callWaits && !m_pageWent && !m_ended && m_page && m_page != page
        && m_page->renderProcessPid() == page->renderProcessPid();
}

QtPrintJob::~QtPrintJob()
{
    g_jobs.erase(std::remove(g_jobs.begin(), g_jobs.end(), this), g_jobs.end());
    // The dialog goes before the printer it fills in.
    delete m_dialog.data();
}

QWidget* QtPrintJob::dialog() const
{
    return m_dialog;
}

void QtPrintJob::start()
{
    if (!m_page || !m_dialogParent) {
        end();
        return;
    }
    // The printer starts as the system's default one, with its own paper.
    m_printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    const QString title = m_request.wholePage ? m_page->title() : m_request.title;
    const QUrl address = m_request.wholePage ? m_page->url() : m_request.baseUrl;
    m_printer->setDocName(title.isEmpty() ? address.host() : title);
    // Qt takes some printer where CUPS has no default; straight printing goes only to the default.
    const QString defaultPrinter = m_flow == Flow::StraightToDefaultPrinter ? CupsDefaultPrinter() : QString();
    if (!defaultPrinter.isEmpty())
        m_printer->setPrinterName(defaultPrinter);
    if (!defaultPrinter.isEmpty() && m_printer->outputFormat() == QPrinter::NativeFormat) {
        m_straight = true;
        m_accepted = true;
        // The queue's own paper, as its dialog would start with; the rest of its defaults CUPS
        // applies itself.
        const QPageSize paper = QPrinterInfo(*m_printer).defaultPageSize();
        if (paper.isValid())
            m_printer->setPageSize(paper);
        if (m_request.wholePage)
            letPageGoOn();
        render();
        return;
    }
    showDialog();
}

void QtPrintJob::showDialog()
{
    // Qt's dialog would make its file's name of the title or address as it is, slashes and all,
    // in the folder the client was started from, and then refuse it: the file is named here.
    // Only offered: the dialog starts on the default printer, as without it.
    const QString title = m_request.wholePage ? m_page->title() : m_request.title;
    const QUrl address = m_request.wholePage ? m_page->url() : m_request.baseUrl;
    const QPrinter::OutputFormat format = m_printer->outputFormat();
    const QString printerName = m_printer->printerName();
    m_printer->setOutputFileName(PrintFilePath(title, address.toString()));
    if (format == QPrinter::NativeFormat) {
        m_printer->setOutputFormat(QPrinter::NativeFormat);
        m_printer->setPrinterName(printerName);
    }
    auto* dialog = new QPrintDialog(m_printer.get(), m_dialogParent);
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog->setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog->setOption(QAbstractPrintDialog::PrintShowPageSize, true);
    m_dialog = dialog;
    connect(dialog, &QDialog::finished, this, &QtPrintJob::dialogFinished);
    // Gone with its window before it was answered: as if cancelled.
    connect(dialog, &QObject::destroyed, this, [this] {
        if (!m_accepted)
            end();
    });
    // Not modal, as the client's other page dialogs: a window-modal dialog would hold back the
    // user's close of its window, which must dismiss it as cancelled.
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    if (m_hooks.dialogShown)
        m_hooks.dialogShown(dialog);
}

void QtPrintJob::browserEnding()
{
    if (m_dialog && !m_accepted)
        m_dialog->reject();
}

void QtPrintJob::rendererGone()
{
    if (m_dialog && !m_accepted) {
        m_dialog->reject();
        return;
    }
    if (engineAtWork()) {
        letEngineGo();
        end(QStringLiteral("页面已停止运行"));
    }
}

void QtPrintJob::dialogFinished(int result)
{
    QPrintDialog* dialog = m_dialog;
    m_dialog = nullptr;
    if (dialog) {
        disconnect(dialog, nullptr, this, nullptr);
        // The printer lives until the dialog that refers to it has gone.
        connect(dialog, &QObject::destroyed, [printer = m_printer] { });
        // Its own question, if one is up, goes with it, answered No.
        for (QDialog* question : dialog->findChildren<QDialog*>()) {
            if (question->isVisible())
                question->reject();
        }
        dialog->hide();
        dialog->setParent(nullptr, dialog->windowFlags());
        QTimer::singleShot(0, dialog, [dialog] { DeleteWhenNoLoopRuns(dialog); });
    }
    if (result != QDialog::Accepted || m_ended) {
        end();
        return;
    }
    m_accepted = true;
    // The page's own document is printed as it is once its script goes on (it cannot be laid out
    // for print while the script waits); a frame's copy is printed before its call returns.
    if (m_request.wholePage)
        letPageGoOn();
    render();
}

void QtPrintJob::render()
{
    if (m_ticket != 0)
        return;
    m_engineWent = false;
    const QPointer<QtPrintJob> self(this);
    PrintQueue* queue = m_queue;
    queue->run([self, queue](PrintQueue::Ticket ticket) {
        if (self && !self->m_ended)
            self->renderInTurn(ticket);
        else
            queue->finished(ticket);
    });
}

void QtPrintJob::renderInTurn(PrintQueue::Ticket ticket)
{
    m_ticket = ticket;
    TellWhenAPrintDialogHoldsThePage(m_page, m_dialogParent);
    m_timeLimit.start(kPrintEngineTimeLimitMs);
    if (!m_page) {
        end(QStringLiteral("页面已关闭"));
        return;
    }
    const bool toFile = PrintsToFile(*m_printer);
    if (!toFile && !CupsKnowsPrinter(m_printer->printerName())) {
        // No CUPS to take a PDF: Qt prints the page's bitmaps itself.
        if (!m_request.wholePage || !m_view) {
            end(QStringLiteral("找不到打印机 %1").arg(m_printer->printerName()));
            return;
        }
        connect(m_view, &QWebEngineView::printFinished, this, [this](bool ok) {
            letEngineGo();
            end(ok ? QString() : QStringLiteral("打印机未能完成打印"));
        }, Qt::SingleShotConnection);
        m_view->print(m_printer.get());
        return;
    }
    const QRectF paperRect = m_printer->pageLayout().fullRect(QPageLayout::Millimeter);
    const PaperMm paper { paperRect.width(), paperRect.height() };
    const QPageRanges ranges = toFile && m_printer->printRange() == QPrinter::PageRange ? m_printer->pageRanges() : QPageRanges();
    const QPointer<QtPrintJob> self(this);
    const auto done = [self](const QByteArray& pdf) {
        if (self)
            self->rendered(pdf);
    };
    if (m_request.wholePage) {
        RenderForPrint(m_page, paper, std::nullopt, ranges, done);
        return;
    }
    m_document = new QtPrintDocument(m_page->profile(), this);
    connect(m_document, &QWebEnginePage::loadFinished, this, [this, paper, ranges, done](bool) {
        RenderForPrint(m_document, paper, std::nullopt, ranges, done);
    }, Qt::SingleShotConnection);
    m_document->show(m_request.html, m_request.baseUrl, m_requests);
}

void QtPrintJob::rendered(const QByteArray& pdf)
{
    letEngineGo();
    if (pdf.isEmpty()) {
        end(QStringLiteral("未能生成打印文档"));
        return;
    }
    const bool toFile = PrintsToFile(*m_printer);
    if (toFile) {
        QSaveFile file(m_printer->outputFileName());
        const bool written = file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.commit();
        end(written ? QString() : QStringLiteral("无法写入 %1: %2").arg(m_printer->outputFileName(), file.errorString()));
        return;
    }
    QtCupsJob job;
    job.printer = m_printer->printerName();
    job.title = m_printer->docName();
    job.pdf = pdf;
    job.options = m_straight ? PrintJobOptions { { "media", m_printer->pageLayout().pageSize().key().toStdString() } }
                             : CupsJobOptions(choicesOf(*m_printer));
    SendToCups(std::move(job), this, [this](int, const QString& problem) {
        if (problem.isEmpty() || !m_straight || m_ended || !m_page || !m_dialogParent) {
            end(problem);
            return;
        }
        // The default printer refused it: the user chooses, as without the switch.
        m_straight = false;
        m_accepted = false;
        showDialog();
    });
}

void QtPrintJob::letPageGoOn()
{
    if (m_pageWent)
        return;
    m_pageWent = true;
    if (m_hooks.pageMayGoOn)
        m_hooks.pageMayGoOn();
}

void QtPrintJob::letEngineGo()
{
    if (m_engineWent)
        return;
    m_engineWent = true;
    m_timeLimit.stop();
    if (const PrintQueue::Ticket ticket = std::exchange(m_ticket, 0); ticket != 0)
        m_queue->finished(ticket);
    if (!std::exchange(m_engineDoneTold, true) && m_hooks.engineDone)
        m_hooks.engineDone();
}

void QtPrintJob::end(const QString& problem)
{
    if (m_ended)
        return;
    m_ended = true;
    m_timeLimit.stop();
    if (m_dialog) {
        disconnect(m_dialog, nullptr, this, nullptr);
        m_dialog->reject();
    }
    letPageGoOn();
    letEngineGo();
    if (!problem.isEmpty() && m_hooks.failed)
        m_hooks.failed(problem);
    if (m_hooks.ended)
        m_hooks.ended();
    deleteLater();
}
