#include "policies/opener.h"

#include "policies/start_environment.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

bool OpenWithAssociatedProgram(const std::string& path)
{
    // The program chosen for the file is the user's, not the client's: it starts with the
    // environment the client was started with, none of what the client set for its engine.
    QProcessEnvironment environment;
    for (const std::string& entry : StartEnvironment()) {
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos && equals > 0)
            environment.insert(
                QString::fromLocal8Bit(entry.substr(0, equals)), QString::fromLocal8Bit(entry.substr(equals + 1)));
    }
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments(QStringList { QString::fromLocal8Bit(path.c_str()) });
    opener.setProcessEnvironment(environment);
    return opener.startDetached();
}
