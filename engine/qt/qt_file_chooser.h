// A page's file chooser (<input type=file>, a folder upload): Qt's file dialog, opened in the
// user's documents or home, then in the folder the user last chose from, never in the client's
// own folder (the process's working folder, where Qt would open it).
#pragma once

#include <QStringList>
#include <QWebEnginePage>

class QtBrowserHost;
class QWidget;

// Main thread only. The chosen files (or folder); empty when the user cancels or the browser ends
// meanwhile. The engine waits for the answer, so the dialog runs a loop of its own: the caller
// holds the host, which adopts the dialog and dismisses it when it ends.
QStringList ChooseFilesForPage(QWidget* parent, QtBrowserHost* host, QWebEnginePage::FileSelectionMode mode,
                               const QStringList& oldFiles, const QStringList& acceptedMimeTypes);
