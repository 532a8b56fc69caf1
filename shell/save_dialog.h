// The shell's save-file dialog: default extension, filter in the "description|pattern" form,
// and the last chosen name kept from one use to the next. Shown through a seam tests can answer.
#pragma once

#include <QString>

#include <functional>

class QWidget;

struct SaveDialogRequest {
    QString filter; // in the window system's form, e.g. "PDF files (*.pdf *.PDF)"
    QString defaultExtension;
    QString fileName; // the name offered: the one chosen last time, or the caller's
};
// Returns the chosen path, or empty when the user cancelled.
using SaveDialogHandler = std::function<QString(const SaveDialogRequest&)>;

// Main thread only.
class TSaveDialog {
public:
    explicit TSaveDialog(QWidget* owner) : m_owner(owner) { }

    QString DefaultExt;
    QString Filter; // "description|pattern|description|pattern..."
    QString FileName;

    // True when a file was chosen; FileName then holds it, with DefaultExt added when it had none.
    bool Execute();

    // Replaces the dialog (tests answer it); returns the previous handler. Empty restores the
    // window system's dialog.
    static SaveDialogHandler SetHandler(SaveDialogHandler handler);
    // "PDF files (*.pdf)|*.PDF" → "PDF files (*.pdf *.PDF)"
    static QString ToWindowSystemFilter(const QString& filter);

private:
    QWidget* m_owner;
};
