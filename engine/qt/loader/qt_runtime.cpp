#include "engine/qt/loader/qt_runtime.h"

#include "engine/helper_handoff.h"
#include "engine/process_environment.h"
#include "engine/qt/loader/qt_engine.h"
#include "engine/runtime_files.h"
#include "engine/tcefapplication.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {
// The machine field of an ELF header with its class (32 or 64 bit); empty when unreadable.
QByteArray elfMachine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray header = file.read(20);
    if (header.size() < 20 || !header.startsWith("\x7f" "ELF"))
        return QByteArray();
    // EI_CLASS at 4, e_machine at 18 (two bytes).
    return header.mid(4, 1) + header.mid(18, 2);
}

// Qt WebEngine's library as the dynamic linker finds it beside Qt's other libraries; the version
// is the last part of the name its link points to.
constexpr char kEngineLibraryLink[] = "/libQt6WebEngineCore.so.6";

const char* severityName(int severity)
{
    switch (severity) {
    case 0: return "VERBOSE";
    case 1: return "INFO";
    case 2: return "WARNING";
    case 3: return "ERROR";
    default: return "FATAL";
    }
}
} // namespace

QString QtHelperExecutablePath()
{
    // QLibraryInfo answers without an application object, as a subprocess has none.
    return QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
}

QString QtBuiltInResourcesPath()
{
    return QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources");
}

QString QtBuiltInLocalesPath()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtwebengine_locales");
}

int QtRuntimeBackend::executeProcess(int argc, char** argv)
{
    // The engine started this executable as one of its subprocesses: it becomes Qt's helper with
    // the same arguments, so the inherited channels and the process identity stay as Chromium set them.
    const QByteArray helper = QFile::encodeName(QtHelperExecutablePath());
    std::vector<char*> arguments(argv, argv + argc);
    if (arguments.empty())
        arguments.push_back(nullptr);
    arguments[0] = const_cast<char*>(helper.constData());
    arguments.push_back(nullptr);
    ::execv(helper.constData(), arguments.data());
    return 1;
}

QStringList QtRuntimeBackend::missingEngineFiles(const TCefRuntimeSettings& settings) const
{
    const QString resources = settings.resources_dir_path.isEmpty() ? QtBuiltInResourcesPath() : settings.resources_dir_path;
    const QString locales = settings.locales_dir_path.isEmpty() ? QtBuiltInLocalesPath() : settings.locales_dir_path;
    // An engine with its own ICU ships its data file beside Qt's resource packs; Debian's links the
    // system's ICU and ships none, and then a "dll" folder needs none either.
    const bool icuDataFile = QFileInfo(QtBuiltInResourcesPath() + QStringLiteral("/icudtl.dat")).isFile();
    QStringList missing = MissingResourcePacks(resources, settings.check_devtools_resources, icuDataFile);
    missing += MissingLocalePacks(locales);
    const QFileInfo helper(QtHelperExecutablePath());
    if (!helper.isFile() || !helper.isExecutable())
        missing.append(helper.filePath());
    const QString module = EngineModulePath();
    if (!QFileInfo(module).isFile())
        missing.append(module);
    return missing;
}

QString InstalledEngineVersion()
{
    const QString library = QFileInfo(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QLatin1String(kEngineLibraryLink))
                                .canonicalFilePath();
    // "….so.6.4.2": three numbers after the last ".so." (read without a regular expression, whose
    // engine the start would otherwise load for this one name).
    const qsizetype so = library.lastIndexOf(QLatin1String(".so."));
    if (so < 0)
        return QString();
    const QString version = library.mid(so + 4);
    const QStringList numbers = version.split(QLatin1Char('.'));
    if (numbers.size() != 3)
        return QString();
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    for (const QString& number : numbers) {
        if (number.isEmpty() || !std::all_of(number.begin(), number.end(), digit))
            return QString();
    }
    return version;
}

QString EngineVersionProblem(const QString& version)
{
    const QString built = QStringLiteral(QUELMARSAAS_WEBENGINE_VERSION);
    if (version == built)
        return QString();
    if (version.isEmpty())
        return QStringLiteral("The browser engine's version cannot be read; this program needs version %1.").arg(built);
    return QStringLiteral("The browser engine is version %1; this program needs version %2.").arg(version, built);
}

QString QtRuntimeBackend::versionProblem() const
{
    // Read from the library's file: Qt WebEngine itself is loaded only once the window shows.
    const QString problem = EngineVersionProblem(InstalledEngineVersion());
    if (!problem.isEmpty())
        return problem;
    const QByteArray helper = elfMachine(QtHelperExecutablePath());
    const QByteArray own = elfMachine(ExecutablePath());
    if (helper.isEmpty() || helper != own)
        return QStringLiteral("The browser engine's helper %1 is not built for this processor.").arg(QtHelperExecutablePath());
    return QString();
}

bool QtRuntimeBackend::loadLibrary(QString& /*problem*/)
{
    // The engine module, and Qt WebEngine with it, is loaded once the window is on screen
    // (QtEngine::startContext); its file is one of the engine's files checked before.
    return true;
}

void SetEngineEnvironment(const TCefRuntimeSettings& settings)
{
    if (!settings.resources_dir_path.isEmpty())
        SetProcessVariable("QTWEBENGINE_RESOURCES_PATH", QFile::encodeName(settings.resources_dir_path).toStdString());
    if (!settings.locales_dir_path.isEmpty())
        SetProcessVariable("QTWEBENGINE_LOCALES_PATH", QFile::encodeName(settings.locales_dir_path).toStdString());
    // Every engine subprocess is this executable started with --type=, as the settings ask.
    const QString subprocess = settings.browser_subprocess_path.isEmpty() ? ExecutablePath() : settings.browser_subprocess_path;
    SetProcessVariable("QTWEBENGINEPROCESS_PATH", QFile::encodeName(subprocess).toStdString());
    // The subprocesses inherit where the helper is, so they reach it without loading the client.
    SetProcessVariable(kEngineHelperVariable, QFile::encodeName(QtHelperExecutablePath()).toStdString());
    if (settings.no_sandbox)
        SetProcessVariable("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Set, it would replace the layer's switches with its own (and split values at blanks).
    UnsetProcessVariable("QTWEBENGINE_CHROMIUM_FLAGS");
}

bool QtRuntimeBackend::initialize(const TCefRuntimeSettings& settings, const QStringList& switches)
{
    // The switches are already on the application's command line (QtEngine::applicationArguments)
    // and the environment set (QtEngine::prepareEnvironment): Chromium reads both when the first
    // profile makes its context. Done already, unless the application was not the entry's own.
    m_engine.prepareEnvironment(settings);
    m_engine.startContext(settings, switches);
    m_initialized = true;
    return true;
}

void QtRuntimeBackend::shutdown()
{
    if (!m_initialized)
        return;
    m_engine.stopContext();
    m_initialized = false;
}

void QtRuntimeBackend::setModalLoop(bool /*modal*/)
{
    // The engine runs in the main thread's own loop here, so a modal loop needs no notice.
}

void QtRuntimeBackend::log(const QString& text, int severity)
{
    const TCefRuntimeSettings& settings = m_engine.settings();
    if (settings.log_severity == LOGSEVERITY_DISABLE || severity < settings.log_severity || settings.log_file.isEmpty())
        return;
    QFile file(settings.log_file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString line = QStringLiteral("[%1:%2] %3\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("MMdd/hhmmss.zzz")),
                                  QLatin1String(severityName(severity)), text);
    file.write(line.toLocal8Bit());
}
