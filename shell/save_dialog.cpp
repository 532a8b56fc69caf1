/*
 * Asks the user where to save a file. Execute rewrites the filter in Qt's form and puts the
 * question to the installed handler or, when none is set, to a QFileDialog. Either answer then
 * gets its missing extension and is kept in FileName, which seeds the next question.
 */
#include "shell/save_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// Main thread only.
SaveDialogHandler g_handler;
} // namespace

SaveDialogHandler TSaveDialog::SetHandler(SaveDialogHandler handler)
{
    // Moved out before the new handler goes in, so a test can put the returned one back when it is
    // done.
    SaveDialogHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

QString TSaveDialog::ToWindowSystemFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts go in pairs, and the bound on i + 1 drops a last description that has no pattern. An
    // empty filter splits into one empty part and so yields an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // A description that already lists patterns in parentheses keeps them beside the real ones.
        static const QRegularExpression listed(QStringLiteral("\\s*\\(([^()]*)\\)$"));
        const QRegularExpressionMatch match = listed.match(description);
        if (match.hasMatch()) {
            const QStringList shown = match.captured(1).split(QRegularExpression(QStringLiteral("[;\\s]+")),
                                                              Qt::SkipEmptyParts);
            // Walked backwards because each pattern is prepended, which keeps the listed order:
            // "Images (*.png;*.jpg)|*.jpg" starts with *.jpg, skips the listed *.jpg and puts
            // *.png before it.
            for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
                if (!patterns.contains(*it))
                    patterns.prepend(*it);
            }
            description = description.left(match.capturedStart());
        }
        entries.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return entries.join(QStringLiteral(";;"));
}

bool TSaveDialog::Execute()
{
    SaveDialogRequest request { ToWindowSystemFilter(Filter), DefaultExt, FileName };
    QString chosen;
    if (g_handler) {
        chosen = g_handler(request);
    } else {
        QFileDialog dialog(m_owner);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(request.filter);
        dialog.setDefaultSuffix(DefaultExt);
        // The chosen path goes on as chosen; an existing file is not questioned.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    // A cancel returns here, before FileName is touched, so the earlier name survives.
    if (chosen.isEmpty())
        return false;
    // A handler's answer has not passed through setDefaultSuffix, so the extension is completed
    // here: "report" becomes "report.pdf", while "report.txt" stays.
    if (!DefaultExt.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + DefaultExt;
    FileName = chosen;
    return true;
}
