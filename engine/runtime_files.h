// Where the engine's files are, and which of them a start needs. Main thread.
#pragma once

#include <QString>
#include <QStringList>

// The 53 engine locales; each has a locale pack "<name>.pak".
extern const char* const kEngineLocales[53];

// Full path of the running executable, and its folder with a trailing separator.
QString ExecutablePath();
QString ExecutableFolder();

// A relative value joined to the folder (which ends in a separator); an absolute one unchanged.
QString JoinToFolder(const QString& folder, const QString& value);

// The resource packs and locale packs missing from the given folders, as full paths. The ICU data
// file is one of them for an engine built with its own ICU, which reads it from the resources
// folder; an engine linked against the system's ICU has none and needs none.
QStringList MissingResourcePacks(const QString& resourcesDir, bool checkDevtools, bool checkIcuData);
QStringList MissingLocalePacks(const QString& localesDir);
