#include "app/entry.h"

#include "app/termination_signals.h"
#include "engine/engine_backend.h"
#include "engine/message_box.h"
#include "engine/tcefapplication.h"
#include "shell/uminibrowser.h"

#include <QApplication>

#include <memory>
#include <vector>

void ConfigureRuntime(int argc, char** argv, const QString& exeFolder)
{
    GlobalCEFApp = new TCefApplication(argc, argv, exeFolder);
    GlobalCEFApp->SetResourcesDirPath(QStringLiteral("dll"));
    GlobalCEFApp->SetLocalesDirPath(QStringLiteral("dll/locales"));
    GlobalCEFApp->SetCachePath(QStringLiteral("cache"));
    GlobalCEFApp->SetUserDataPath(QStringLiteral("User Data"));
    GlobalCEFApp->SetLogFile(QStringLiteral("debug.log"));
    GlobalCEFApp->SetLogSeverity(LOGSEVERITY_DISABLE);
    GlobalCEFApp->SetLocale(QStringLiteral("zh-CN"));
    GlobalCEFApp->SetCheckDevToolsResources(false);
}

void FreeRuntime()
{
    delete GlobalCEFApp;
    GlobalCEFApp = nullptr;
}

int RunEntry(int argc, char** argv, const QString& exeFolder)
{
    // The runtime object comes first: the engine's switches ride on the application's command line.
    ConfigureRuntime(argc, argv, exeFolder);

    // The window system's start-up; an engine subprocess never shows a window and needs none.
    // The application keeps references to its argument count and vector: both outlive it.
    int applicationArgc = argc;
    QList<QByteArray> applicationStrings;
    std::vector<char*> applicationArgv(argv, argv + argc);
    std::unique_ptr<QApplication> ownApplication;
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

    int exitCode = 1;
    std::unique_ptr<TMiniBrowserFrm> mainForm;
    std::unique_ptr<TerminationSignals> terminationSignals;
    if (GlobalCEFApp->StartRuntime()) {
        SetApplicationTitle(QStringLiteral("Quelmarsaas云系统"));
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
    return exitCode;
}
