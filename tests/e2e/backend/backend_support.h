// What the backend's direct tests share: the application, offscreen, with the engine's switches
// for a process without a window system's GL (and without the page sandbox, which the tests' user
// may not have), and no engine behind the component layer.
#pragma once

#include "engine/engine_backend.h"

#include <QApplication>

#include <memory>

namespace backend_tests {

class NoEngine : public EngineBackend {
public:
    std::unique_ptr<ChromiumBackend> createChromium(TChromium&) override { return nullptr; }
    std::unique_ptr<RuntimeBackend> createRuntime() override { return nullptr; }
};

inline void EnsureApplication()
{
    static NoEngine engine;
    UseEngineBackend(&engine);
    if (QApplication::instance())
        return;
    static int argc = 6;
    static char arguments[][24]
        = { "backend_tests", "-platform", "offscreen", "--webEngineArgs", "--no-sandbox", "--disable-gpu" };
    static char* argv[]
        = { arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5], nullptr };
    new QApplication(argc, argv);
}

} // namespace backend_tests
