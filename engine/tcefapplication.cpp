/*
 * Starts the browser engine, or does an engine subprocess's work, and later shuts the engine down.
 * Setters fill one settings object, which StartRuntime hands to the backend, so they must run
 * before it. The library-loaded flag joins the two ends: shutting down, the modal-loop call and
 * logging reach the backend only while it is set.
 */
#include "engine/tcefapplication.h"

#include "engine/engine_backend.h"
#include "engine/message_box.h"
#include "engine/runtime_files.h"

#include <QFileInfo>

#include <cstring>

TCefApplication* GlobalCEFApp = nullptr;

TCefApplication::TCefApplication(int argc, char** argv, const QString& exeFolder)
    : m_argc(argc)
    , m_argv(argv)
    , m_exeFolder(exeFolder.isEmpty() ? ExecutableFolder() : exeFolder)
    , m_backend(CurrentEngineBackend().createRuntime())
{
}

TCefApplication::~TCefApplication()
{
    // A subprocess returned from StartRuntime before loading the library, so it has nothing to
    // shut down.
    if (!m_isSubprocess)
        ShutDown();
}

void TCefApplication::SetResourcesDirPath(const QString& value)
{
    const QString joined = JoinToFolder(m_exeFolder, value);
    // A missing folder, or a path that names a plain file, becomes empty, and the engine then uses
    // its built-in place.
    m_settings.resources_dir_path = QFileInfo(joined).isDir() ? joined : QString();
}

void TCefApplication::SetLocalesDirPath(const QString& value)
{
    const QString joined = JoinToFolder(m_exeFolder, value);
    m_settings.locales_dir_path = QFileInfo(joined).isDir() ? joined : QString();
}

void TCefApplication::SetCachePath(const QString& value)
{
    // Unlike the resource folders, this path is kept even when the folder does not exist yet.
    m_settings.cache_path = JoinToFolder(m_exeFolder, value);
}

void TCefApplication::SetUserDataPath(const QString& value)
{
    m_settings.user_data_path = JoinToFolder(m_exeFolder, value);
}

void TCefApplication::SetLogFile(const QString& value) { m_settings.log_file = value; }
void TCefApplication::SetLogSeverity(int value) { m_settings.log_severity = value; }
void TCefApplication::SetLocale(const QString& value) { m_settings.locale = value; }
void TCefApplication::SetCheckDevToolsResources(bool value) { m_settings.check_devtools_resources = value; }
void TCefApplication::SetNoSandbox(bool value) { m_settings.no_sandbox = value; }

const QStringList& TCefApplication::DefaultSwitches()
{
    static const QStringList switches {
        QStringLiteral("--enable-accelerated-plugins"),
        QStringLiteral("--enable-system-flash"),
        QStringLiteral("--enable-media-stream=1"),
        QStringLiteral("--enable-speech-input=1"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--disable-gpu-compositing"),
    };
    return switches;
}

void TCefApplication::AddEngineSwitch(const QString& value) { m_ownSwitches.append(value); }

QStringList TCefApplication::EngineSwitches() const
{
    // The order is defaults, then own switches, then the command line; duplicates stay. With "app
    // --lang=de page.html" the list ends in "--lang=de", and "page.html" is dropped for lacking
    // the two dashes.
    QStringList switches = DefaultSwitches() + m_ownSwitches;
    for (int i = 1; i < m_argc; ++i) {
        const QString argument = QString::fromLocal8Bit(m_argv[i]);
        if (argument.startsWith(QLatin1String("--")))
            switches.append(argument);
    }
    return switches;
}

bool TCefApplication::IsSubprocessCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // Compares the first seven characters: "--type=renderer" matches, a bare "--type" does
        // not.
        if (std::strncmp(argv[i], "--type=", 7) == 0)
            return true;
    }
    return false;
}

bool TCefApplication::StartRuntime()
{
    // This comes before the file checks, so a subprocess never shows their error boxes. The false
    // it returns looks like a failed start; IsSubprocess tells the two apart.
    if (IsSubprocessCommandLine(m_argc, m_argv)) {
        m_isSubprocess = true;
        m_subprocessExitCode = m_backend->executeProcess(m_argc, m_argv);
        return false;
    }
    const QStringList missing = m_backend->missingEngineFiles(m_settings);
    if (!missing.isEmpty()) {
        showStartError(QStringLiteral("The browser engine's files are missing:"), missing);
        return false;
    }
    const QString versionProblem = m_backend->versionProblem();
    if (!versionProblem.isEmpty()) {
        showStartError(versionProblem);
        return false;
    }
    QString loadProblem;
    if (!m_backend->loadLibrary(loadProblem)) {
        showStartError(loadProblem);
        return false;
    }
    // Set before initialize, so ShutDown still reaches the backend when initialization returns
    // false.
    m_libraryLoaded = true;
    return m_backend->initialize(m_settings, EngineSwitches());
}

void TCefApplication::ShutDown()
{
    if (!m_libraryLoaded)
        return;
    m_backend->shutdown();
    // Clearing the flag makes a second call do nothing, so the destructor may follow an explicit
    // ShutDown.
    m_libraryLoaded = false;
}

void TCefApplication::SetModalLoop(bool modal)
{
    if (m_libraryLoaded)
        m_backend->setModalLoop(modal);
}

void TCefApplication::DebugLog(const QString& text, int severity)
{
    if (m_libraryLoaded)
        m_backend->log(text, severity);
}

void TCefApplication::showStartError(const QString& problem, const QStringList& paths)
{
    ShowStartErrorBox(paths.isEmpty() ? problem : problem + QLatin1Char('\n') + paths.join(QLatin1Char('\n')));
}

void CefDebugLog(const QString& text, int severity)
{
    // The pointer starts null, and text logged while it is null is dropped.
    if (GlobalCEFApp)
        GlobalCEFApp->DebugLog(text, severity);
}
