// The client's code behind its executable (app/launcher.cpp loads it): the real engine, and the entry.
#include "app/engine_hardening.h"
#include "app/entry.h"
#include "engine/engine_backend.h"
#include "engine/qt/loader/qt_engine.h"

extern "C" __attribute__((visibility("default"))) int QuelmarsaasClientRun(int argc, char** argv, NamespaceProbe* probe)
{
    if (probe)
        AdoptNamespaceProbe(*probe);
    UseEngineBackend(&QtEngine::instance());
    return RunEntry(argc, argv);
}
