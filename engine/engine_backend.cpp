#include "engine/engine_backend.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Set once on the main thread before any engine object exists; read-only afterwards.
EngineBackend* g_backend = nullptr;
}

void UseEngineBackend(EngineBackend* backend)
{
    g_backend = backend;
}

EngineBackend& CurrentEngineBackend()
{
    if (!g_backend) {
        std::fputs("No engine backend was chosen before the engine was used\n", stderr);
        std::abort();
    }
    return *g_backend;
}
