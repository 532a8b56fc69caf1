#include "engine/qt/qt_file_chooser.h"

#include "policies/chooser_folder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {
// The folder of the last file chosen this run. Main thread only.
QString g_lastChosenFolder;

bool isFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString firstFolder()
{
    ChooserFolderFacts facts;
    facts.lastChosen = QFile::encodeName(g_lastChosenFolder).toStdString();
    facts.lastChosenExists = isFolder(g_lastChosenFolder);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    facts.documents = QFile::encodeName(documents).toStdString();
    facts.documentsExists = isFolder(documents);
    facts.home = QFile::encodeName(QDir::homePath()).toStdString();
    return QFile::decodeName(QByteArray::fromStdString(FirstChooserFolder(facts)));
}

// The page's accepted types (".pdf", "image/png", "image/*") as file name patterns.
QStringList patternsFor(const QStringList& acceptedMimeTypes)
{
    QMimeDatabase database;
    QStringList patterns;
    for (const QString& accepted : acceptedMimeTypes) {
        const QString type = accepted.trimmed().toLower();
        if (type.startsWith(QLatin1Char('.'))) {
            patterns.append(QLatin1Char('*') + type);
        } else if (type.endsWith(QLatin1String("/*"))) {
            const QString group = type.chopped(1);
            for (const QMimeType& known : database.allMimeTypes()) {
                if (known.name().startsWith(group))
                    patterns.append(known.globPatterns());
            }
        } else if (const QMimeType known = database.mimeTypeForName(type); known.isValid()) {
            patterns.append(known.globPatterns());
        }
    }
    patterns.removeDuplicates();
    return patterns;
}
} // namespace

QStringList ChooseFilesForPage(QWidget* parent, QWebEnginePage::FileSelectionMode mode, const QStringList& oldFiles,
                               const QStringList& acceptedMimeTypes)
{
    QFileDialog dialog(parent);
    dialog.setDirectory(firstFolder());
    switch (mode) {
    case QWebEnginePage::FileSelectOpen: dialog.setFileMode(QFileDialog::ExistingFile); break;
    case QWebEnginePage::FileSelectOpenMultiple: dialog.setFileMode(QFileDialog::ExistingFiles); break;
    case QWebEnginePage::FileSelectUploadFolder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    case QWebEnginePage::FileSelectSave: dialog.setAcceptMode(QFileDialog::AcceptSave); break;
    }
    if (mode != QWebEnginePage::FileSelectUploadFolder) {
        const QStringList patterns = patternsFor(acceptedMimeTypes);
        if (!patterns.isEmpty())
            dialog.setNameFilters({ patterns.join(QLatin1Char(' ')), QStringLiteral("*") });
    }
    if (!oldFiles.isEmpty())
        dialog.selectFile(QFileInfo(oldFiles.constFirst()).fileName());
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty()) {
        const QFileInfo first(chosen.constFirst());
        g_lastChosenFolder = mode == QWebEnginePage::FileSelectUploadFolder ? first.absoluteFilePath()
                                                                            : first.absolutePath();
    }
    return chosen;
}
