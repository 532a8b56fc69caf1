// The engine module: the part of the real backend that links Qt WebEngine, built as its own
// library beside the client's. The client loads it once its window is on screen (QtEngine), so
// the window shows without waiting for Qt WebEngine's hundred libraries; this interface is all the
// client sees of it. Both sides are built from this tree with one compiler, so the module hands
// out plain C++ objects.
#pragma once

#include "engine/engine_backend.h"

#include <QString>
#include <QStringList>

#include <memory>

class TChromium;
struct TCefRuntimeSettings;

// The module's file, in the folder of the client's library.
inline constexpr char kEngineModuleFile[] = "libquelmarsaas_engine.so";
// Its one exported function (QtEngineModuleEntry): given the client's QUELMARSAAS_ENGINE_INTERFACE
// (engine_interface.h), the module's engine, which lives as long as the process; null when the
// module was built from other component headers than the client.
inline constexpr char kEngineModuleEntry[] = "QuelmarsaasEngineModule";

// Main thread only.
class QtEngineModule {
public:
    // The version of the Qt WebEngine the module was loaded with.
    virtual QString engineVersion() const = 0;
    // Starts the engine's context (the one profile every browser uses), reading the switches on
    // the application's command line and the environment the runtime set.
    virtual void startContext(const TCefRuntimeSettings& settings, const QStringList& switches) = 0;
    // Every component's pages and pop-up windows go, then the profile; no event follows.
    virtual void stopContext() = 0;
    // A component's side in the started context.
    virtual std::unique_ptr<ChromiumBackend> createChromium(TChromium& owner) = 0;

protected:
    ~QtEngineModule() = default;
};

using QtEngineModuleEntry = QtEngineModule* (*)(const char* clientInterface);
