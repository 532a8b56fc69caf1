#include "policies/file_facts.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

FileFacts GatherFileFacts(const std::string& path)
{
    FileFacts facts;
    const std::size_t slash = path.rfind('/');
    facts.fileName = slash == std::string::npos ? path : path.substr(slash + 1);

    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(QString::fromLocal8Bit(path.c_str()), QMimeDatabase::MatchDefault);
    facts.mimeType = type.name().toStdString();
    const QStringList ancestors = type.allAncestors();
    for (const QString& ancestor : ancestors)
        facts.mimeAncestors.push_back(ancestor.toStdString());
    // Aliases name the same type; the rating tables may know it by either.
    const QStringList aliases = type.aliases();
    for (const QString& alias : aliases)
        facts.mimeAncestors.push_back(alias.toStdString());

    // A known name outvotes the content above; what the content alone says counts as well, so a
    // program saved under a document's name is still recognised.
    const QMimeType byContent = db.mimeTypeForFile(QString::fromLocal8Bit(path.c_str()), QMimeDatabase::MatchContent);
    if (byContent.isValid() && byContent != type) {
        facts.mimeAncestors.push_back(byContent.name().toStdString());
        for (const QString& ancestor : byContent.allAncestors())
            facts.mimeAncestors.push_back(ancestor.toStdString());
    }

    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        facts.executableBit = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    return facts;
}
