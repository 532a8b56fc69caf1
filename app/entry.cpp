#include "app/entry.h"

#include "app/engine_hardening.h"
#include "app/font_warm_up.h"
#include "app/qt_translations.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"

#include "engine/engine_backend.h"
#include "engine/message_box.h"
#include "engine/process_environment.h"
#include "engine/runtime_files.h"
#include "engine/startup_marks.h"
#include "engine/tcefapplication.h"
#include "policies/data_folder_facts.h"
#include "policies/private_folder.h"
#include "policies/session_bus.h"
#include "shell/closing_sequence.h"
#include "shell/uminibrowser.h"
#include "site/service_scope.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <optional>
#include <vector>

void ConfigureRuntime(int argc, char** argv, const QString& exeFolder)
{
    const QString folder = exeFolder.isEmpty() ? ExecutableFolder() : exeFolder;
    GlobalCEFApp = new TCefApplication(argc, argv, folder);
    // Beside the executable when its folder is the user's to write, else in the user's folders.
    const DataFolders dataFolders = ChooseDataFolders(GatherDataFolderFacts(
        QFile::encodeName(folder).toStdString(), !TCefApplication::IsSubprocessCommandLine(argc, argv)));
    KeepDataFolders(dataFolders);
    GlobalCEFApp->SetResourcesDirPath(QStringLiteral("dll"));
    GlobalCEFApp->SetLocalesDirPath(QStringLiteral("dll/locales"));
    GlobalCEFApp->SetCachePath(QFile::decodeName(QByteArray::fromStdString(dataFolders.cache)));
    GlobalCEFApp->SetUserDataPath(QFile::decodeName(QByteArray::fromStdString(dataFolders.userData)));
    GlobalCEFApp->SetLogFile(QStringLiteral("debug.log"));
    GlobalCEFApp->SetLogSeverity(LOGSEVERITY_DISABLE);
    GlobalCEFApp->SetLocale(QStringLiteral("zh-CN"));
    GlobalCEFApp->SetCheckDevToolsResources(false);
    // The engine's subprocesses are told by the main process.
    if (!TCefApplication::IsSubprocessCommandLine(argc, argv)) {
        GlobalCEFApp->SetNoSandbox(!PageSandboxDecision().sandbox);
        // A frame of another site in a service page runs in a renderer of its own: it cannot hold
        // the service's page up, nor read its memory.
        GlobalCEFApp->AddEngineSwitch(QString::fromStdString(ServiceIsolationSwitch()));
    }
}

void FreeRuntime()
{
    delete GlobalCEFApp;
    GlobalCEFApp = nullptr;
    ForgetDataFolders();
}

namespace {
// The program's name: the window class on X11 (which docks match with the desktop entry of that
// name) and the folder Qt WebEngine lays out inside the profile. Plain ASCII, unlike the title.
constexpr char kApplicationName[] = "quelmarsaas";
// The name the application had before; Qt WebEngine's folder inside the profile carried it.
constexpr char kFormerApplicationName[] = "Quelmarsaas云系统";

// Qt WebEngine keeps the preferences it first writes in a folder named after the application
// inside the profile. A profile made under the former name keeps its folder: it is renamed once.
void AdoptEngineFolderOfTheFormerName(const QString& profileFolder)
{
    const QString former = profileFolder + QLatin1Char('/') + QString::fromUtf8(kFormerApplicationName);
    const QString current = profileFolder + QLatin1Char('/') + QLatin1String(kApplicationName);
    if (QFileInfo(former).isDir() && !QFileInfo::exists(current))
        QDir().rename(former, current);
}

// A later start waits this long for the running client's answer, or for the profile to come free.
constexpr int kLaterStartWaitMs = 10000;

enum class LaterStartEnd { HandedOver, NoAnswer, AnotherUser };

// A later start of a profile in use that the running client answered, or did not: this process
// ends. Returns the exit code.
int EndLaterStart(LaterStartEnd end, int argc, char** argv)
{
    const QString profile = GlobalCEFApp->Settings().user_data_path;
    FreeRuntime();
    if (end == LaterStartEnd::HandedOver)
        return 0;
    // The profile is held by a live client that does not answer (still starting, or hung), or
    // by another user's client in a folder both may write.
    const QString text = end == LaterStartEnd::AnotherUser
        ? QStringLiteral("另一个用户的Quelmarsaas云系统正在使用用户数据文件夹 %1，两个客户端不能共用它。"
                         "请让该用户先关闭客户端，再试一次。")
              .arg(profile)
        : QStringLiteral("Quelmarsaas云系统已经在运行（用户数据文件夹 %1），但没有响应。"
                         "请关闭正在运行的客户端，或等它启动完成后再试一次。")
              .arg(profile);
    qWarning("%s", qPrintable(text));
    int applicationArgc = argc;
    std::unique_ptr<QApplication> ownApplication;
    if (!QApplication::instance())
        ownApplication = std::make_unique<QApplication>(applicationArgc, argv);
    ShowMessageBox(OneButtonBox(QStringLiteral("错误"), text, MessageBoxRequest::Icon::Error, QStringLiteral("确定")));
    return 1;
}

// The launcher's start-up token, which the running client needs to come forward: the desktop
// hands it over on X11 as DESKTOP_STARTUP_ID, on Wayland as XDG_ACTIVATION_TOKEN.
QByteArray LauncherStartupToken()
{
    const QByteArray wayland = qgetenv("XDG_ACTIVATION_TOKEN");
    return wayland.isEmpty() ? qgetenv("DESKTOP_STARTUP_ID") : wayland;
}
} // namespace

int RunEntry(int argc, char** argv, const QString& exeFolder)
{
    // Before anything connects to D-Bus: the session's own bus, never one autolaunched for the
    // client. The engine's processes inherit it; programs opened for the user get the start's.
    if (!TCefApplication::IsSubprocessCommandLine(argc, argv)) {
        const std::string bus = SessionBusAddressWithoutAutolaunch(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString(),
                                                                   qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString());
        if (!bus.empty())
            SetProcessVariable("DBUS_SESSION_BUS_ADDRESS", bus);
    }
    // Switches that would undo the client's rules never reach the runtime object or the engine.
    HardenedCommandLine commandLine(argc, argv);
    argc = commandLine.argc();
    argv = commandLine.argv();
    // The runtime object comes first: the engine's switches ride on the application's command line.
    ConfigureRuntime(argc, argv, exeFolder);
    StartupMark("runtime configured");

    // One client per profile, settled before anything of the engine starts: a later start hands
    // over to the running client and ends.
    std::unique_ptr<SingleInstance> instance;
    if (!TCefApplication::IsSubprocessCommandLine(argc, argv)) {
        // The profile and the cache hold the user's history and cookies: the user's alone.
        MakePrivateFolder(QFile::encodeName(GlobalCEFApp->Settings().user_data_path).toStdString());
        MakePrivateFolder(QFile::encodeName(GlobalCEFApp->Settings().cache_path).toStdString());
        instance = std::make_unique<SingleInstance>(GlobalCEFApp->Settings().user_data_path);
        const SingleInstance::Claim claim = instance->claim();
        if (claim == SingleInstance::Claim::TakenByAnotherUser)
            return EndLaterStart(LaterStartEnd::AnotherUser, argc, argv);
        if (claim == SingleInstance::Claim::Taken) {
            const SingleInstance::LaterStart later = instance->handOverOrClaim(kLaterStartWaitMs, LauncherStartupToken());
            if (later != SingleInstance::LaterStart::Held)
                return EndLaterStart(later == SingleInstance::LaterStart::HandedOver ? LaterStartEnd::HandedOver
                                                                                     : LaterStartEnd::NoAnswer,
                                     argc, argv);
        }
        if (claim == SingleInstance::Claim::Unavailable)
            qWarning("The profile cannot be locked, so a second client could share it: %s", qPrintable(instance->problem()));
        StartupMark("profile claimed");
    }

    // The window system's start-up; an engine subprocess never shows a window and needs none.
    // The application keeps references to its argument count and vector: both outlive it.
    int applicationArgc = argc;
    QList<QByteArray> applicationStrings;
    std::vector<char*> applicationArgv(argv, argv + argc);
    std::unique_ptr<QApplication> ownApplication;
    int exitCode = 1;
    std::unique_ptr<TMiniBrowserFrm> mainForm;
    std::optional<FontWarmUp> fontWarmUp;
    if (!TCefApplication::IsSubprocessCommandLine(argc, argv) && !QApplication::instance()) {
        QCoreApplication::setApplicationName(QLatin1String(kApplicationName));
        AdoptEngineFolderOfTheFormerName(GlobalCEFApp->Settings().user_data_path);
        EngineBackend& backend = CurrentEngineBackend();
        // The engine's environment with the rest: the C library's setenv is unsafe beside another
        // thread's getenv (engine/process_environment.h).
        backend.prepareApplication(GlobalCEFApp->Settings());
        // The process's first thread. Every change of the environment is made above this line.
        fontWarmUp.emplace();
        const QStringList added = backend.applicationArguments(GlobalCEFApp->Settings(), GlobalCEFApp->EngineSwitches());
        for (const QString& argument : added)
            applicationStrings.append(argument.toLocal8Bit());
        for (QByteArray& argument : applicationStrings)
            applicationArgv.push_back(argument.data());
        applicationArgc = static_cast<int>(applicationArgv.size());
        applicationArgv.push_back(nullptr);
        ownApplication = std::make_unique<QApplication>(applicationArgc, applicationArgv.data());
        StartupMark("application made");
        fontWarmUp->applicationMade(&TMiniBrowserFrm::LookUpOverlayFont);
        backend.applicationMade();
    }

    if (instance) {
        // Docks match the windows to the desktop entry of this name.
        QGuiApplication::setDesktopFileName(QStringLiteral("quelmarsaas"));
        // A client that is leaving brings nothing forward: the later start becomes the next client.
        instance->setAnswering([&mainForm] { return !mainForm || !mainForm->ClosingSequence1->FExitConfirmed; });
        instance->listen();
        QObject::connect(instance.get(), &SingleInstance::activationRequested,
                         [&mainForm](const QString& startupToken) { BringToFront(mainForm.get(), startupToken); });
    }
    if (!TCefApplication::IsSubprocessCommandLine(argc, argv) && QApplication::instance()) {
        LoadQtTranslations();
        // Read as the PNG it is, with no image format plugin: loading one would wait for the
        // engine's libraries, which are loading from the application's making on.
        QApplication::setWindowIcon(TMiniBrowserFrm::ApplicationIcon());
        StartupMark("translations and icon loaded");
    }
    std::unique_ptr<TerminationSignals> terminationSignals;
    if (GlobalCEFApp->StartRuntime()) {
        StartupMark("engine files checked");
        SetApplicationTitle(QStringLiteral("Quelmarsaas云系统"));
        // The main window's close ends the loop; pop-ups left open do not keep it running.
        QApplication::setQuitOnLastWindowClosed(false);
        mainForm = std::make_unique<TMiniBrowserFrm>();
        StartupMark("window made");
        mainForm->show();
        StartupMark("window shown");
        terminationSignals = std::make_unique<TerminationSignals>([&mainForm] { mainForm->CloseWithoutQuestion(); });
        exitCode = QApplication::exec();
    } else if (GlobalCEFApp->IsSubprocess()) {
        exitCode = GlobalCEFApp->SubprocessExitCode();
    }
    // The loop is over: later starts get no answer and signals no longer start a close, but
    // the handlers stay, so a first signal cannot cut the engine's shutdown short.
    if (terminationSignals)
        terminationSignals->stopCalling();
    if (instance)
        instance->stopAnswering();
    FreeRuntime();
    // Its look-up uses the application.
    fontWarmUp.reset();
    // As at the end of the process: the window's destroy handler runs after the engine shutdown.
    mainForm.reset();
    // Qt WebEngine lets go of the profile (storage written, helpers reaped) in a post-routine of
    // the application object's end.
    ownApplication.reset();
    terminationSignals.reset();
    // Only now is the profile free for the next client.
    instance.reset();
    return exitCode;
}
