// A page's file chooser (<input type=file>, a folder upload): Qt's file dialog, opened in the
// user's documents or home, then in the folder the user last chose from, never in the client's
// own folder (the process's working folder, where Qt would open it).
#pragma once

#include <QStringList>
#include <QWebEnginePage>

class QWidget;

// Main thread only. The chosen files (or folder); empty when the user cancels.
QStringList ChooseFilesForPage(QWidget* parent, QWebEnginePage::FileSelectionMode mode, const QStringList& oldFiles,
                               const QStringList& acceptedMimeTypes);
