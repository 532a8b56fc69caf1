// The client's executable: the real engine, and the entry.
#include "app/entry.h"
#include "engine/engine_backend.h"
#include "engine/qt/qt_engine.h"

int main(int argc, char** argv)
{
    UseEngineBackend(&QtEngine::instance());
    return RunEntry(argc, argv);
}
