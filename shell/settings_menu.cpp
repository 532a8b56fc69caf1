// The settings menu behind "≡": print, print to PDF, zoom and the memory report.
#include "shell/settings_menu.h"

#include "engine/message_box.h"
#include "engine/tchromium.h"
#include "policies/print_file_facts.h"
#include "shell/memory_report.h"

#include <QAction>
#include <QMenu>

// Only builds the menu: the main window connects the items to its own handlers, which call back
// into this class, so a new item also needs a connection there.
SettingsMenu::SettingsMenu(TChromium& chromium, QWidget* window)
    : SaveDialog1(std::make_unique<TSaveDialog>(window))
    , m_chromium(chromium)
{
    // The window is the menu's parent and deletes it, so the destructor leaves it alone.
    PopupMenu1 = new QMenu(window);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    DevTools1 = PopupMenu1->addAction(QStringLiteral("DevTools")); // offered, does nothing
    PopupMenu1->addSeparator(); // N2
    Print1 = PopupMenu1->addAction(QStringLiteral("Print"));
    PrintinPDF1 = PopupMenu1->addAction(QStringLiteral("Print to PDF"));
    PopupMenu1->addSeparator(); // N3
    Zoom1 = PopupMenu1->addMenu(QStringLiteral("Zoom"));
    Inczoom1 = Zoom1->addAction(QStringLiteral("Inc zoom"));
    Deczoom1 = Zoom1->addAction(QStringLiteral("Dec zoom"));
    Resetzoom1 = Zoom1->addAction(QStringLiteral("Reset zoom"));
    PopupMenu1->addSeparator(); // N1
    Memoryinfo1 = PopupMenu1->addAction(QStringLiteral("Memory info..."));
    DevTools1->setObjectName(QStringLiteral("DevTools1"));
    Print1->setObjectName(QStringLiteral("Print1"));
    PrintinPDF1->setObjectName(QStringLiteral("PrintinPDF1"));
    Zoom1->setObjectName(QStringLiteral("Zoom1"));
    Inczoom1->setObjectName(QStringLiteral("Inczoom1"));
    Deczoom1->setObjectName(QStringLiteral("Deczoom1"));
    Resetzoom1->setObjectName(QStringLiteral("Resetzoom1"));
    Memoryinfo1->setObjectName(QStringLiteral("Memoryinfo1"));
}

SettingsMenu::~SettingsMenu() = default;

void SettingsMenu::Open(const QPoint& where)
{
    // exec() runs an event loop of its own, so timers and posted window messages are still handled
    // while the menu is open.
    PopupMenu1->exec(where);
}

void SettingsMenu::Print()
{
    m_chromium.PrintPage();
}

void SettingsMenu::PrintToPdf()
{
    SaveDialog1->DefaultExt = QStringLiteral("pdf");
    SaveDialog1->Filter = QStringLiteral("PDF files (*.pdf)|*.PDF");
    // The first time, a name made of the page's title (or host) in a folder the user can write;
    // after that the name chosen last.
    if (SaveDialog1->FileName.isEmpty())
        SaveDialog1->FileName = PrintFilePath(m_mainPageTitle, m_chromium.CurrentAddress());
    // Cancelling ends here with nothing printed; an accepted dialog that left no name is treated
    // the same way.
    if (!SaveDialog1->Execute() || SaveDialog1->FileName.isEmpty())
        return;
    // Address and title are read after the dialog has closed: if the page changed meanwhile, the
    // PDF carries what the page has now.
    const QString url = m_chromium.CurrentAddress();
    // The PDF carries the page's title; a page without one, its address.
    const QString title = m_mainPageTitle.isEmpty() ? url : m_mainPageTitle;
    m_chromium.PrintPageToPdf(SaveDialog1->FileName, title, url, TCefPdfPrintSettings());
}

// Reached through the posted WM_SHELL_PDF_DONE message, so the box opens on the main thread and
// not inside the engine's callback.
void SettingsMenu::PdfDone(bool written)
{
    const QString text = written ? QStringLiteral("The PDF file was generated successfully")
                                 : QStringLiteral("There was a problem generating the PDF file.");
    ShowMessageBox(OneButtonBox(ApplicationTitle(), text, MessageBoxRequest::Icon::None, QStringLiteral("确定")));
}

// The zoom items are connected directly, without the queue that printing and the memory report
// use, as they open no dialog that must wait for the menu to close.
void SettingsMenu::ZoomIn()
{
    m_chromium.ZoomIn();
}

void SettingsMenu::ZoomOut()
{
    m_chromium.ZoomOut();
}

void SettingsMenu::ZoomReset()
{
    m_chromium.ZoomReset();
}

void SettingsMenu::ShowMemoryReport()
{
    // Sizes are passed on in bytes, since the report does the conversion: 536870912 bytes are 512
    // mebibytes. The figures are read one after another, so they are not a single snapshot.
    MemoryFigures figures;
    figures.processBytes = TChromium::ProcessMemoryBytes();
    figures.totalBytes = TChromium::TotalPhysicalBytes();
    figures.availableBytes = TChromium::AvailablePhysicalBytes();
    figures.loadPercent = TChromium::MemoryLoadPercent();
    ShowMessageBox(OneButtonBox(QStringLiteral("信息"), QString::fromStdString(MemoryReportText(figures)),
                                MessageBoxRequest::Icon::Information, QStringLiteral("确定")));
}
