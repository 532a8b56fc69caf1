// The real engine backend: Qt WebEngine. Holds what the engine keeps per process (the runtime
// settings in force, the one profile, browser identifiers) for the runtime and the components.
#pragma once

#include "engine/engine_backend.h"
#include "engine/tcefapplication.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWebEngineProfile;
class QtChromiumBackend;

// Main thread only (with Qt WebEngine the engine's UI thread is the main thread).
class QtEngine : public EngineBackend {
public:
    static QtEngine& instance();

    // ^EngineBackend
    std::unique_ptr<ChromiumBackend> createChromium(TChromium& owner) override;
    std::unique_ptr<RuntimeBackend> createRuntime() override;
    void prepareApplication(const TCefRuntimeSettings& settings) override;
    QStringList applicationArguments(const TCefRuntimeSettings& settings, const QStringList& switches) const override;

    // The engine's context: the profile every browser of the process uses; null until the context
    // has started and again after the runtime's shutdown.
    QWebEngineProfile* profile() const { return m_profile; }
    bool contextReady() const { return m_profile != nullptr; }
    // Between the runtime's initialization and the context's start (see startContext).
    bool contextPending() const { return m_contextPending; }
    // Runs the work once the context has started (at once if it has), unless the context object
    // is gone by then or the runtime shuts down first.
    void whenContextStarted(QObject* context, std::function<void()> work);
    const TCefRuntimeSettings& settings() const { return m_settings; }
    int nextBrowserId() { return m_nextBrowserId++; }

    // ^For the runtime backend.
    // Starting the context holds the main thread while Chromium comes up and its first helpers
    // start; it waits until the first window has been painted, so the window is on screen first.
    void startContext(const TCefRuntimeSettings& settings, const QStringList& switches);
    void stopContext();

    // ^For the component backends: the ones alive give their pages back at shutdown.
    void addComponent(QtChromiumBackend* component);
    void removeComponent(QtChromiumBackend* component);

private:
    QtEngine() = default;
    void createContext();

    TCefRuntimeSettings m_settings;
    QStringList m_switches;
    QWebEngineProfile* m_profile = nullptr;
    bool m_contextPending = false;
    bool m_glIntegrationTurnedOff = false; // by prepareApplication, until the context starts
    std::unique_ptr<QObject> m_contextStarter; // watches for the first painted window while pending
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_contextWaiters;
    std::vector<QtChromiumBackend*> m_components;
    int m_nextBrowserId = 1;
};
