#include "app/entry.h"

#include "engine/engine_backend.h"
#include "engine/message_box.h"
#include "engine/tcefapplication.h"
#include "shell/uminibrowser.h"

#include <QApplication>

#include <memory>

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
    // The window system's start-up; an engine subprocess never shows a window and needs none.
    std::unique_ptr<QApplication> ownApplication;
    if (!TCefApplication::IsSubprocessCommandLine(argc, argv) && !QApplication::instance()) {
        CurrentEngineBackend().prepareApplication();
        ownApplication = std::make_unique<QApplication>(argc, argv);
    }

    ConfigureRuntime(argc, argv, exeFolder);
    int exitCode = 1;
    std::unique_ptr<TMiniBrowserFrm> mainForm;
    if (GlobalCEFApp->StartRuntime()) {
        SetApplicationTitle(QStringLiteral("Quelmarsaas云系统"));
        QApplication::setWindowIcon(TMiniBrowserFrm::ApplicationIcon());
        // The main window's close ends the loop; pop-ups left open do not keep it running.
        QApplication::setQuitOnLastWindowClosed(false);
        mainForm = std::make_unique<TMiniBrowserFrm>();
        mainForm->show();
        exitCode = QApplication::exec();
    } else if (GlobalCEFApp->IsSubprocess()) {
        exitCode = GlobalCEFApp->SubprocessExitCode();
    }
    FreeRuntime();
    // As at the end of the process: the window's destroy handler runs after the engine shutdown.
    mainForm.reset();
    return exitCode;
}
