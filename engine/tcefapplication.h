// The runtime object: one per process, created first and freed last. It holds the engine
// settings, tells an engine subprocess from the main process, starts the engine and shuts it down.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class RuntimeBackend;

// The engine's value that turns its log off.
inline constexpr int LOGSEVERITY_DISABLE = 99;

// Engine settings as they are in force (relative values already joined to the executable's folder).
struct TCefRuntimeSettings {
    QString resources_dir_path; // empty: the engine's built-in place
    QString locales_dir_path; // empty: the engine's built-in place
    QString cache_path;
    QString user_data_path;
    QString log_file;
    int log_severity = 0;
    QString locale;
    bool check_devtools_resources = true;

    // Left at the layer's defaults.
    bool multi_threaded_message_loop = true;
    bool single_process = false;
    QString browser_subprocess_path; // empty: this same executable
    bool no_sandbox = true; // the entry decides it from what the system allows
    bool windowless_rendering_enabled = false;
    bool persist_session_cookies = false;
    bool persist_user_preferences = false;
    bool ignore_certificate_errors = false;
    int remote_debugging_port = 0;
    bool command_line_args_disabled = false;
    bool pack_loading_disabled = false;
    QString user_agent;
    QString product_version;
    QString javascript_flags;
    QString accept_language_list;
    unsigned background_color = 0;
    int uncaught_exception_stack_size = 0;
    int context_safety_implementation = 0;
};

// Main thread only.
class TCefApplication {
public:
    // exeFolder ends in a separator; empty means the running executable's folder.
    TCefApplication(int argc, char** argv, const QString& exeFolder = QString());
    // Runs ShutDown in the main process.
    ~TCefApplication();

    // ^Settings: each setter stores the value in force for the value given.
    void SetResourcesDirPath(const QString& value); // joined; empty unless the folder exists
    void SetLocalesDirPath(const QString& value); // joined; empty unless the folder exists
    void SetCachePath(const QString& value); // joined
    void SetUserDataPath(const QString& value); // joined
    void SetLogFile(const QString& value); // as given
    void SetLogSeverity(int value);
    void SetLocale(const QString& value);
    void SetCheckDevToolsResources(bool value);
    void SetNoSandbox(bool value);
    // A switch of the program's own, after the layer's and before the command line's.
    void AddEngineSwitch(const QString& value);
    const TCefRuntimeSettings& Settings() const { return m_settings; }

    // Switches the layer adds to the engine's command line in the main process.
    static const QStringList& DefaultSwitches();
    // What reaches the engine: the layer's switches, the program's own, then the ones given on the
    // command line.
    QStringList EngineSwitches() const;

    static bool IsSubprocessCommandLine(int argc, char** argv);
    bool IsSubprocess() const { return m_isSubprocess; }
    int SubprocessExitCode() const { return m_subprocessExitCode; }

    // False in a subprocess once its work has ended, or when the start failed (after the error
    // box, for every failure but a failed initialization). True once the engine runs.
    bool StartRuntime();
    void ShutDown();
    bool LibraryLoaded() const { return m_libraryLoaded; }
    void SetModalLoop(bool modal);
    // The component layer's debug-log call; does nothing until the library is loaded.
    void DebugLog(const QString& text, int severity);

private:
    void showStartError(const QString& problem, const QStringList& paths = QStringList());

    int m_argc;
    char** m_argv;
    QString m_exeFolder;
    TCefRuntimeSettings m_settings;
    QStringList m_ownSwitches; // the program's, added with AddEngineSwitch
    std::unique_ptr<RuntimeBackend> m_backend;
    bool m_isSubprocess = false;
    int m_subprocessExitCode = 0;
    bool m_libraryLoaded = false;
};

// The process's runtime object, created by ConfigureRuntime and freed at the end of the entry.
// Main thread; other threads only read it while it lives.
extern TCefApplication* GlobalCEFApp;

// The component layer's debug-log call: hands text and severity to the engine's log.
void CefDebugLog(const QString& text, int severity);
