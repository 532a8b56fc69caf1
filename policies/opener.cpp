#include "policies/opener.h"

#include "policies/file_facts.h"
#include "policies/open_rating.h"

#include <QProcess>
#include <QString>
#include <QStringList>

bool OpenWithAssociatedProgram(const std::string& path)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{QString::fromLocal8Bit(path.c_str())});
}

bool OpenIfSafe(const std::string& path)
{
    if (IsDangerousToOpen(GatherFileFacts(path)))
        return false;
    return OpenWithAssociatedProgram(path);
}
