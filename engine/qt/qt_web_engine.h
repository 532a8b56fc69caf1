// The engine module's side of the real backend: Qt WebEngine's context in this process (the one
// profile and the settings in force), the live components and the browser identifiers.
#pragma once

#include "engine/qt/loader/qt_engine_module.h"
#include "engine/tcefapplication.h"

#include <vector>

class QWebEngineProfile;
class QtChromiumBackend;
class QtDownloads;
class QtNotifications;
class QtPrintRequests;

// Main thread only (with Qt WebEngine the engine's UI thread is the main thread).
class QtWebEngine final : public QtEngineModule {
public:
    static QtWebEngine& instance();

    // ^QtEngineModule
    QString engineVersion() const override;
    void startContext(const TCefRuntimeSettings& settings, const QStringList& switches) override;
    void stopContext() override;
    std::unique_ptr<ChromiumBackend> createChromium(TChromium& owner) override;

    // The profile every browser of the process uses; null before the context has started and
    // again after it has stopped.
    QWebEngineProfile* profile() const { return m_profile; }
    bool contextReady() const { return m_profile != nullptr; }
    // Where pages' window.print() asks, and the profile's downloads; each lives with the profile.
    QtPrintRequests* printRequests() const { return m_printRequests; }
    QtDownloads* downloads() const { return m_downloads; }
    const TCefRuntimeSettings& settings() const { return m_settings; }
    int nextBrowserId() { return m_nextBrowserId++; }

    // ^For the component backends: the ones alive give their pages back when the context stops.
    void addComponent(QtChromiumBackend* component);
    void removeComponent(QtChromiumBackend* component);

private:
    QtWebEngine() = default;
    ~QtWebEngine() = default;

    TCefRuntimeSettings m_settings;
    QWebEngineProfile* m_profile = nullptr;
    QtPrintRequests* m_printRequests = nullptr; // owned by the profile
    QtDownloads* m_downloads = nullptr; // owned by the profile
    QtNotifications* m_notifications = nullptr; // the profile's presenter; goes before the profile
    std::vector<QtChromiumBackend*> m_components;
    int m_nextBrowserId = 1;
};
