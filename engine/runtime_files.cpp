#include "engine/runtime_files.h"

#include <QDir>
#include <QFileInfo>

const char* const kEngineLocales[53] = {
    "am", "ar", "bg", "bn", "ca", "cs", "da", "de", "el", "en-GB", "en-US", "es", "es-419", "et",
    "fa", "fi", "fil", "fr", "gu", "he", "hi", "hr", "hu", "id", "it", "ja", "kn", "ko", "lt", "lv",
    "ml", "mr", "ms", "nb", "nl", "pl", "pt-BR", "pt-PT", "ro", "ru", "sk", "sl", "sr", "sv", "sw",
    "ta", "te", "th", "tr", "uk", "vi", "zh-CN", "zh-TW",
};

namespace {
// The resource packs a start needs in the resources folder.
constexpr const char* kResourcePacks[] = {
    "qtwebengine_resources.pak", // the engine's pages, scripts and strings
    "qtwebengine_resources_100p.pak", // images at 100 %
    "qtwebengine_resources_200p.pak", // images at 200 %
};
// Checked only when the devtools check is on.
constexpr const char* kDevtoolsPack = "qtwebengine_devtools_resources.pak";
// Checked only for an engine that reads its ICU data from a file.
constexpr const char* kIcuDataFile = "icudtl.dat";
} // namespace

QString ExecutablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ExecutableFolder()
{
    const QString path = ExecutablePath();
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString JoinToFolder(const QString& folder, const QString& value)
{
    if (value.isEmpty() || QDir::isAbsolutePath(value))
        return value;
    return folder + value;
}

namespace {
void appendIfMissing(QStringList& missing, const QString& path)
{
    if (!QFileInfo(path).isFile())
        missing.append(path);
}
} // namespace

QStringList MissingResourcePacks(const QString& resourcesDir, bool checkDevtools, bool checkIcuData)
{
    QStringList missing;
    if (checkIcuData)
        appendIfMissing(missing, resourcesDir + QLatin1Char('/') + QLatin1String(kIcuDataFile));
    for (const char* pack : kResourcePacks)
        appendIfMissing(missing, resourcesDir + QLatin1Char('/') + QLatin1String(pack));
    if (checkDevtools)
        appendIfMissing(missing, resourcesDir + QLatin1Char('/') + QLatin1String(kDevtoolsPack));
    return missing;
}

QStringList MissingLocalePacks(const QString& localesDir)
{
    QStringList missing;
    for (const char* locale : kEngineLocales)
        appendIfMissing(missing, localesDir + QLatin1Char('/') + QLatin1String(locale) + QStringLiteral(".pak"));
    return missing;
}
