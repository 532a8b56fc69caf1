#include "engine/engine_backend.h"
#include "engine/sim/sim_engine.h"
#include "tests/common/session_bus.h"
#include "tests/shell/entry_process.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A run of the entry that owns its application object, for tests that need a process of their own.
    if (argc >= 2 && std::strcmp(argv[1], kEntryProcessSwitch) == 0)
        return RunEntryProcess(argc, argv);
    // The tests' windows and entry processes are the client: they get a session bus as on a desktop.
    const std::unique_ptr<testbus::SessionBus> bus = testbus::UseOwnSessionBus();
    if (!bus)
        return 1;
    QApplication application(argc, argv);
    UseEngineBackend(&SimEngine::instance());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
