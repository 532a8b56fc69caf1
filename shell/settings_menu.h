// The settings menu behind "≡": print, print to PDF, zoom and the memory report, for the page in
// the main browser. Owned by the shell window, made with it; the menu is a child of the window.
#pragma once

#include "shell/save_dialog.h"

#include <QString>

#include <memory>

class QAction;
class QMenu;
class QPoint;
class QWidget;
class TChromium;

// Main thread only.
class SettingsMenu {
public:
    SettingsMenu(TChromium& chromium, QWidget* window);
    ~SettingsMenu();

    // Opens the menu at the screen point; returns once it has closed.
    void Open(const QPoint& where);
    void Print();
    // Asks for a file, then the main page goes to it as PDF; the result comes later.
    void PrintToPdf();
    void PdfDone(bool written);
    void ZoomIn();
    void ZoomOut();
    void ZoomReset();
    void ShowMemoryReport();
    // The main page's title, which a PDF of the page carries.
    void NoteMainPageTitle(const QString& title) { m_mainPageTitle = title; }

    // ^The menu's items, in display order (separators between).
    QMenu* PopupMenu1;
    QAction* DevTools1;
    QAction* Print1;
    QAction* PrintinPDF1;
    QMenu* Zoom1;
    QAction* Inczoom1;
    QAction* Deczoom1;
    QAction* Resetzoom1;
    QAction* Memoryinfo1;
    std::unique_ptr<TSaveDialog> SaveDialog1;

private:
    TChromium& m_chromium;
    QString m_mainPageTitle;
};
