#include "policies/opener.h"

#include <QProcess>
#include <QString>
#include <QStringList>

bool OpenWithAssociatedProgram(const std::string& path)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{QString::fromLocal8Bit(path.c_str())});
}
