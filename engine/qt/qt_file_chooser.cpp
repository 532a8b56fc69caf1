#include "engine/qt/qt_file_chooser.h"

#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_renderer_watch.h"
#include "engine/qt/qt_web_page.h"
#include "policies/chooser_folder.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>

#include <memory>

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

QStringList ChooseFilesForPage(QWidget* parent, QtBrowserHost* host, QWebEnginePage::FileSelectionMode mode,
                               const QStringList& oldFiles, const QStringList& acceptedMimeTypes)
{
    // On the heap: the window above which it shows may go while it is open, and the dialog with it.
    const QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // It holds no window, as the page's other dialogs: the user can still close the window it
    // belongs to, or leave the client, and the chooser goes with them as a cancel.
    dialog->setWindowModality(Qt::NonModal);
    dialog->setDirectory(firstFolder());
    switch (mode) {
    case QWebEnginePage::FileSelectOpen: dialog->setFileMode(QFileDialog::ExistingFile); break;
    case QWebEnginePage::FileSelectOpenMultiple: dialog->setFileMode(QFileDialog::ExistingFiles); break;
    case QWebEnginePage::FileSelectUploadFolder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        break;
    case QWebEnginePage::FileSelectSave: dialog->setAcceptMode(QFileDialog::AcceptSave); break;
    }
    if (mode != QWebEnginePage::FileSelectUploadFolder) {
        const QStringList patterns = patternsFor(acceptedMimeTypes);
        if (!patterns.isEmpty())
            dialog->setNameFilters({ patterns.join(QLatin1Char(' ')), QStringLiteral("*") });
    }
    if (!oldFiles.isEmpty())
        dialog->selectFile(QFileInfo(oldFiles.constFirst()).fileName());
    if (host)
        host->adoptDialog(dialog);
    QEventLoop loop;
    QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The page's renderer may die meanwhile: nobody waits for the files any more.
    std::unique_ptr<QtRendererWatch> watch;
    if (host && host->page()) {
        watch = std::make_unique<QtRendererWatch>(*host->page(), [dialog] {
            if (dialog)
                dialog->reject();
        });
    }
    // A browser already on its way out dismissed the dialog as it adopted it: it is never shown,
    // and there is no loop to wait in.
    if (dialog && !(host && host->ending())) {
        dialog->show();
        loop.exec();
    }
    QStringList chosen;
    if (dialog) {
        if (dialog->result() == QDialog::Accepted)
            chosen = dialog->selectedFiles();
        dialog->hide();
        dialog->deleteLater();
    }
    if (!chosen.isEmpty()) {
        const QFileInfo first(chosen.constFirst());
        g_lastChosenFolder = mode == QWebEnginePage::FileSelectUploadFolder ? first.absoluteFilePath()
                                                                            : first.absolutePath();
    }
    return chosen;
}
