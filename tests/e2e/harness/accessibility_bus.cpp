#include "accessibility_bus.h"

#include "wait.h"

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
    const ProgramResult listed = RunProgram(
        { "/usr/bin/python3", QUELMARSAAS_E2E_HARNESS_DIR "/accessible_names.py", role },
        { { "DBUS_SESSION_BUS_ADDRESS", m_bus.address() } }, 30s);
    std::vector<std::string> names;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

bool AccessibilityBus::press(const std::string& role, const std::string& name) const
{
    const ProgramResult pressed = RunProgram(
        { "/usr/bin/python3", QUELMARSAAS_E2E_HARNESS_DIR "/accessible_names.py", role, name },
        { { "DBUS_SESSION_BUS_ADDRESS", m_bus.address() } }, 30s);
    return pressed.exitCode == 0 && pressed.output == name + "\n";
}

} // namespace e2e
