// The real engine backend of the process: Qt WebEngine, through the engine module. This side
// links no Qt WebEngine: it sets up the application, answers the runtime's checks and, once the
// first window is on screen, starts the engine module (loaded meanwhile, from the application's
// making on) with the runtime settings in force. Until then the components have no side in the
// engine yet: each gets its own once the engine has started, and the browser it asked for then.
#pragma once

#include "engine/engine_backend.h"
#include "engine/tcefapplication.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <future>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QtEngineModule;
class TCEFWindowParent;

// Main thread only (with Qt WebEngine the engine's UI thread is the main thread).
class QtEngine : public EngineBackend {
public:
    static QtEngine& instance();

    // ^EngineBackend
    std::unique_ptr<ChromiumBackend> createChromium(TChromium& owner) override;
    // Only one browser waits for each component, and only while the start is due.
    bool requestBrowser(TChromium& owner, TCEFWindowParent* host, const QString& address,
                        const QVariantMap& preferences) override;
    // The engine was to start for the browser; a client that is leaving does not start it.
    bool cancelBrowserRequest(TChromium& owner) override;
    void componentGone(TChromium& owner) override;
    std::unique_ptr<RuntimeBackend> createRuntime() override;
    // Writes the engine's environment first (prepareEnvironment).
    void prepareApplication(const TCefRuntimeSettings& settings) override;
    QStringList applicationArguments(const TCefRuntimeSettings& settings, const QStringList& switches) const override;
    // Begins loading the engine module on a thread of its own (see beginModuleLoad).
    void applicationMade() override;

    const TCefRuntimeSettings& settings() const { return m_settings; }
    // Between the runtime's initialization and the engine's start (see startContext).
    bool startPending() const { return m_startPending; }

    // ^For the runtime backend.
    // Every variable the engine and its helpers need, written once, while the process has one
    // thread (see engine/process_environment.h); later calls do nothing.
    void prepareEnvironment(const TCefRuntimeSettings& settings);
    // Starting the engine's context holds the main thread while Chromium comes up and its first
    // helpers start: it waits until the first window has been painted, so the window is on screen
    // first. The engine module's libraries are loaded on a thread of their own meanwhile. A module
    // that cannot be loaded then ends the start as a failed check would have, with the error box
    // and exit code 1.
    void startContext(const TCefRuntimeSettings& settings, const QStringList& switches);
    void stopContext();
    // The client leaves before the engine has started: it is not started at all.
    void cancelStart();

    // The engine module's library as the dynamic linker opened it; null with its error.
    struct OpenedModule {
        void* library = nullptr;
        QString error;
    };

private:
    // A component made before the engine started, and the browser it asked for meanwhile.
    struct WaitingComponent {
        TChromium* owner = nullptr;
        struct BrowserRequest {
            QPointer<TCEFWindowParent> host;
            QString address;
            QVariantMap preferences;
        };
        std::optional<BrowserRequest> request;
    };
    WaitingComponent* waitingComponent(const TChromium& owner);

    static OpenedModule openModule(const QByteArray& path);
    void beginModuleLoad();
    QtEngine() = default;
    void startEngine();
    void failStart(const QString& problem);

    TCefRuntimeSettings m_settings;
    QStringList m_switches;
    QtEngineModule* m_module = nullptr; // loaded once, kept to the end of the process
    std::future<OpenedModule> m_opening; // the module's library, opened on a thread of its own
    bool m_startPending = false;
    bool m_started = false;
    bool m_environmentPrepared = false;
    std::unique_ptr<QObject> m_startTrigger; // watches for the first painted window while pending
    std::vector<WaitingComponent> m_waitingComponents; // until the engine starts
};

// The engine module's full path: in the folder of the client's library.
QString EngineModulePath();
