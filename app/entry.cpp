#include "app/entry.h"

#include "app/qt_translations.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"

#include "engine/engine_backend.h"
#include "engine/message_box.h"
#include "engine/runtime_files.h"
#include "engine/tcefapplication.h"
#include "policies/data_folder_facts.h"
#include "shell/uminibrowser.h"

#include <QApplication>
#include <QFile>

#include <memory>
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
}

void FreeRuntime()
{
    delete GlobalCEFApp;
    GlobalCEFApp = nullptr;
    ForgetDataFolders();
}

namespace {
// A later start waits this long for the running client's answer, or for the profile to come free.
constexpr int kLaterStartWaitMs = 10000;

// A later start of a profile in use that the running client answered, or did not: this process
// ends. Returns the exit code.
int EndLaterStart(bool handedOver, int argc, char** argv)
{
    const QString profile = GlobalCEFApp->Settings().user_data_path;
    FreeRuntime();
    if (handedOver)
        return 0;
    // The profile is held by a live client that does not answer (still starting, or hung).
    const QString text = QStringLiteral("Quelmarsaas is already running with the profile %1, but it does not "
                                        "answer. Close it or wait until it has started, then try again.")
                             .arg(profile);
    qWarning("%s", qPrintable(text));
    int applicationArgc = argc;
    std::unique_ptr<QApplication> ownApplication;
    if (!QApplication::instance())
        ownApplication = std::make_unique<QApplication>(applicationArgc, argv);
    ShowStartErrorBox(text);
    return 1;
}
} // namespace

int RunEntry(int argc, char** argv, const QString& exeFolder)
{
    // The runtime object comes first: the engine's switches ride on the application's command line.
    ConfigureRuntime(argc, argv, exeFolder);

    // One client per profile, settled before anything of the engine starts: a later start hands
    // over to the running client and ends.
    std::unique_ptr<SingleInstance> instance;
    if (!TCefApplication::IsSubprocessCommandLine(argc, argv)) {
        instance = std::make_unique<SingleInstance>(GlobalCEFApp->Settings().user_data_path);
        const SingleInstance::Claim claim = instance->claim();
        if (claim == SingleInstance::Claim::Taken) {
            const SingleInstance::LaterStart later = instance->handOverOrClaim(kLaterStartWaitMs);
            if (later != SingleInstance::LaterStart::Held)
                return EndLaterStart(later == SingleInstance::LaterStart::HandedOver, argc, argv);
        }
        if (claim == SingleInstance::Claim::Unavailable)
            qWarning("The profile cannot be locked, so a second client could share it: %s", qPrintable(instance->problem()));
    }

    // The window system's start-up; an engine subprocess never shows a window and needs none.
    // The application keeps references to its argument count and vector: both outlive it.
    int applicationArgc = argc;
    QList<QByteArray> applicationStrings;
    std::vector<char*> applicationArgv(argv, argv + argc);
    std::unique_ptr<QApplication> ownApplication;
    int exitCode = 1;
    std::unique_ptr<TMiniBrowserFrm> mainForm;
    if (!TCefApplication::IsSubprocessCommandLine(argc, argv) && !QApplication::instance()) {
        EngineBackend& backend = CurrentEngineBackend();
        backend.prepareApplication(GlobalCEFApp->Settings());
        const QStringList added = backend.applicationArguments(GlobalCEFApp->Settings(), GlobalCEFApp->EngineSwitches());
        for (const QString& argument : added)
            applicationStrings.append(argument.toLocal8Bit());
        for (QByteArray& argument : applicationStrings)
            applicationArgv.push_back(argument.data());
        applicationArgc = static_cast<int>(applicationArgv.size());
        applicationArgv.push_back(nullptr);
        ownApplication = std::make_unique<QApplication>(applicationArgc, applicationArgv.data());
    }

    if (instance) {
        // Docks match the windows to the desktop entry of this name.
        QGuiApplication::setDesktopFileName(QStringLiteral("quelmarsaas"));
        // A client that is leaving brings nothing forward: the later start becomes the next client.
        instance->setAnswering([&mainForm] { return !mainForm || !mainForm->FExitConfirmed; });
        instance->listen();
        QObject::connect(instance.get(), &SingleInstance::activationRequested, [&mainForm] { BringToFront(mainForm.get()); });
    }
    std::unique_ptr<TerminationSignals> terminationSignals;
    if (GlobalCEFApp->StartRuntime()) {
        SetApplicationTitle(QStringLiteral("Quelmarsaas云系统"));
        LoadQtTranslations();
        QApplication::setWindowIcon(TMiniBrowserFrm::ApplicationIcon());
        // The main window's close ends the loop; pop-ups left open do not keep it running.
        QApplication::setQuitOnLastWindowClosed(false);
        mainForm = std::make_unique<TMiniBrowserFrm>();
        mainForm->show();
        terminationSignals = std::make_unique<TerminationSignals>([&mainForm] { mainForm->CloseWithoutQuestion(); });
        exitCode = QApplication::exec();
    } else if (GlobalCEFApp->IsSubprocess()) {
        exitCode = GlobalCEFApp->SubprocessExitCode();
    }
    FreeRuntime();
    terminationSignals.reset();
    // As at the end of the process: the window's destroy handler runs after the engine shutdown.
    mainForm.reset();
    // The profile is free once the engine has let go of it.
    instance.reset();
    return exitCode;
}
