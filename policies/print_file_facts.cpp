/*
 * Collects the user's documents, home and temporary folders afresh on each call, lets
 * PrintFileFolder pick one of them and joins the name from PrintFileName to it, without creating a
 * folder or a file.
 */
#include "policies/print_file_facts.h"

#include "policies/print_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
bool writableFolder(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && info.isWritable();
}

std::string local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}
} // namespace

QString PrintFilePath(const QString& title, const QString& url)
{
    PrintFolderFacts facts;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    facts.documents = local(documents);
    facts.documentsWritable = writableFolder(documents);
    facts.home = local(QDir::homePath());
    facts.homeWritable = writableFolder(QDir::homePath());
    facts.temporary = local(QDir::tempPath());
    // Folder paths go to std::string and back in the file system's own encoding, while the title
    // and address go over as UTF-8.
    const QString folder = QFile::decodeName(QByteArray::fromStdString(PrintFileFolder(facts)));
    const QString name = QString::fromStdString(PrintFileName(title.toStdString(), url.toStdString()));
    return QDir(folder).filePath(name);
}
