#include "accessibility_bus.h"

#include "wait.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::optional<std::string> AccessibilityBus::walk(const std::vector<std::string>& arguments) const
{
    // On a busy machine the client can take seconds to answer each widget: the walk may take this
    // long, and its program a little longer to start and end.
    constexpr std::chrono::seconds kWalkTime = 40s;
    std::vector<std::string> argv { "/usr/bin/python3", QUELMARSAAS_E2E_HARNESS_DIR "/accessible_names.py",
                                    arguments.front(), std::to_string(kWalkTime.count()) };
    argv.insert(argv.end(), arguments.begin() + 1, arguments.end());
    const ProgramResult walked = RunProgram(argv, { { "DBUS_SESSION_BUS_ADDRESS", m_bus.address() } }, kWalkTime + 10s);
    // Whole or not at all: a walk with widgets left out would say they are not shown.
    if (walked.exitCode != 0) {
        ADD_FAILURE() << "the accessibility bus was not read for the " << arguments.front() << "s ("
                      << (walked.exitCode < 0 ? "no end in time" : "exit " + std::to_string(walked.exitCode))
                      << "): " << walked.output;
        return std::nullopt;
    }
    return walked.output;
}

std::vector<std::string> AccessibilityBus::names(const std::string& role) const
{
    std::vector<std::string> names;
    std::istringstream lines(walk({ role }).value_or(std::string()));
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

bool AccessibilityBus::shows(const std::string& role, const std::vector<std::string>& wanted) const
{
    const std::vector<std::string> shown = names(role);
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
        return std::find(shown.begin(), shown.end(), name) != shown.end();
    });
}

bool AccessibilityBus::press(const std::string& role, const std::string& name) const
{
    return walk({ role, name }) == name + "\n";
}

} // namespace e2e
