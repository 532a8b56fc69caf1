// The settings menu behind "≡": print, print to PDF, zoom and the memory report.
#include "shell/uminibrowser.h"

#include "engine/message_box.h"
#include "policies/print_file_facts.h"
#include "shell/memory_report.h"
#include "shell/shell_messages.h"

void TMiniBrowserFrm::ConfigBtnClick()
{
    // The button's bottom-left corner, (40, 33) in the panel by design.
    const QPoint corner(ConfigBtn->x(), ConfigBtn->y() + ConfigBtn->height());
    PopupMenu1->exec(ConfigPnl->mapToGlobal(corner));
}

void TMiniBrowserFrm::Print1Click()
{
    Chromium1->PrintPage();
}

void TMiniBrowserFrm::PrintinPDF1Click()
{
    SaveDialog1->DefaultExt = QStringLiteral("pdf");
    SaveDialog1->Filter = QStringLiteral("PDF files (*.pdf)|*.PDF");
    // The first time, a name made of the page's title (or host) in a folder the user can write;
    // after that the name chosen last.
    if (SaveDialog1->FileName.isEmpty())
        SaveDialog1->FileName = PrintFilePath(m_shownTitle, Chromium1->CurrentAddress());
    if (!SaveDialog1->Execute() || SaveDialog1->FileName.isEmpty())
        return;
    const QString url = Chromium1->CurrentAddress();
    const QString title = Chromium1->CurrentAddress();
    Chromium1->PrintPageToPdf(SaveDialog1->FileName, title, url, TCefPdfPrintSettings());
}

void TMiniBrowserFrm::Chromium1PdfPrintFinished(TChromium* /*Sender*/, bool aResultOK)
{
    PostMessage(this, WM_SHELL_PDF_DONE, 0, aResultOK ? 1 : 0);
}

void TMiniBrowserFrm::PdfDoneMsg(intptr_t lParam)
{
    const QString text = lParam != 0 ? QStringLiteral("The PDF file was generated successfully")
                                     : QStringLiteral("There was a problem generating the PDF file.");
    ShowMessageBox(OneButtonBox(ApplicationTitle(), text, MessageBoxRequest::Icon::None, QStringLiteral("确定")));
}

void TMiniBrowserFrm::Inczoom1Click()
{
    Chromium1->ZoomIn();
}

void TMiniBrowserFrm::Deczoom1Click()
{
    Chromium1->ZoomOut();
}

void TMiniBrowserFrm::Resetzoom1Click()
{
    Chromium1->ZoomReset();
}

void TMiniBrowserFrm::Memoryinfo1Click()
{
    MemoryFigures figures;
    figures.processBytes = TChromium::ProcessMemoryBytes();
    figures.totalBytes = TChromium::TotalPhysicalBytes();
    figures.availableBytes = TChromium::AvailablePhysicalBytes();
    figures.loadPercent = TChromium::MemoryLoadPercent();
    ShowMessageBox(OneButtonBox(QStringLiteral("信息"), QString::fromStdString(MemoryReportText(figures)),
                                MessageBoxRequest::Icon::Information, QStringLiteral("确定")));
}
