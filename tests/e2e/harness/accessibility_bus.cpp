#include "accessibility_bus.h"

#include "wait.h"

#include <gtest/gtest.h>

#include <sstream>

#ifndef QUELMARSAAS_E2E_HARNESS_DIR
#error "QUELMARSAAS_E2E_HARNESS_DIR names the harness's folder"
#endif

namespace e2e {

std::vector<std::pair<std::string, std::string>> AccessibilityBus::clientEnvironment() const
{
    // Qt exposes its widgets to the accessibility bus without a screen reader running.
    return { { "DBUS_SESSION_BUS_ADDRESS", m_bus.address() }, { "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1" } };
}

std::vector<std::string> AccessibilityBus::names(const std::string& role) const
{
    // On a busy machine the client can take seconds to answer each widget: the walk may take this
    // long, and its program a little longer to start and end.
    constexpr std::chrono::seconds kWalkTime = 40s;
    const ProgramResult listed = RunProgram({ "/usr/bin/python3", QUELMARSAAS_E2E_HARNESS_DIR "/accessible_names.py",
                                              role, std::to_string(kWalkTime.count()) },
                                            { { "DBUS_SESSION_BUS_ADDRESS", m_bus.address() } }, kWalkTime + 10s);
    // The list is whole or there is none: one with widgets left out would say they are not shown.
    if (listed.exitCode != 0) {
        ADD_FAILURE() << "the " << role << " names were not read from the accessibility bus ("
                      << (listed.exitCode < 0 ? "no end in time" : "exit " + std::to_string(listed.exitCode))
                      << "): " << listed.output;
        return {};
    }
    std::vector<std::string> names;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

} // namespace e2e
