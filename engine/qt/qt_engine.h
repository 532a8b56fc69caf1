// The real engine backend: Qt WebEngine. Holds what the engine keeps per process (the runtime
// settings in force, the one profile, browser identifiers) for the runtime and the components.
#pragma once

#include "engine/engine_backend.h"
#include "engine/tcefapplication.h"

#include <QPointer>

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

    // The engine's context: the profile every browser of the process uses; null until the runtime
    // is initialized and again after its shutdown.
    QWebEngineProfile* profile() const { return m_profile; }
    bool contextReady() const { return m_profile != nullptr; }
    const TCefRuntimeSettings& settings() const { return m_settings; }
    int nextBrowserId() { return m_nextBrowserId++; }

    // ^For the runtime backend.
    void startContext(const TCefRuntimeSettings& settings, const QStringList& switches);
    void stopContext();

    // ^For the component backends: the ones alive give their pages back at shutdown.
    void addComponent(QtChromiumBackend* component);
    void removeComponent(QtChromiumBackend* component);

private:
    QtEngine() = default;

    TCefRuntimeSettings m_settings;
    QWebEngineProfile* m_profile = nullptr;
    std::vector<QtChromiumBackend*> m_components;
    int m_nextBrowserId = 1;
};
