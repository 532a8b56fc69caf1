// The engine runtime of the process over Qt WebEngine: the subprocess hand-off to Qt's helper,
// the start-up checks, the environment and switches the engine starts with, and its shutdown.
#pragma once

#include "engine/engine_backend.h"

class QtEngine;

// Where Qt WebEngine's files are when the runtime settings leave a folder empty.
QString QtHelperExecutablePath();
QString QtBuiltInResourcesPath();
QString QtBuiltInLocalesPath();

// The version of the Qt WebEngine installed beside Qt's libraries, read from its library's file
// name without loading it; empty when it cannot be read.
QString InstalledEngineVersion();
// Empty when the version is the one this client was built with; else the problem, for the user.
QString EngineVersionProblem(const QString& version);

// The environment Qt WebEngine and its helpers start with, from the runtime settings. Written with
// the rest of the engine's environment before the first thread starts (QtEngine::prepareEnvironment).
void SetEngineEnvironment(const TCefRuntimeSettings& settings);

// Main thread only.
class QtRuntimeBackend : public RuntimeBackend {
public:
    explicit QtRuntimeBackend(QtEngine& engine) : m_engine(engine) { }

    // ^RuntimeBackend
    int executeProcess(int argc, char** argv) override;
    QStringList missingEngineFiles(const TCefRuntimeSettings& settings) const override;
    QString versionProblem() const override;
    bool loadLibrary(QString& problem) override;
    bool initialize(const TCefRuntimeSettings& settings, const QStringList& switches) override;
    void shutdown() override;
    void setModalLoop(bool modal) override;
    void log(const QString& text, int severity) override;

private:
    QtEngine& m_engine;
    bool m_initialized = false;
};
