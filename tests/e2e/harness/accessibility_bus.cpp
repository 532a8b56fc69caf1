#include "accessibility_bus.h"

#include "wait.h"

#include <signal.h>
#include <sys/wait.h>

#include <sstream>

#ifndef QUELMARSAAS_E2E_HARNESS_DIR
#error "QUELMARSAAS_E2E_HARNESS_DIR names the harness's folder"
#endif

namespace e2e {

AccessibilityBus::AccessibilityBus()
{
    const ProgramResult bus = RunProgram({ "dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1" });
    std::istringstream lines(bus.output);
    std::string pid;
    std::getline(lines, m_address);
    std::getline(lines, pid);
    if (bus.exitCode != 0 || m_address.empty() || pid.empty()) {
        m_startError = bus.output;
        return;
    }
    m_pid = std::stoi(pid);
}

AccessibilityBus::~AccessibilityBus()
{
    if (m_pid <= 0)
        return;
    // The accessibility bus ends with the session bus it served. The daemon forked away and ends
    // as this process's child (the harness reaps orphans).
    ::kill(m_pid, SIGTERM);
    WaitUntil([this] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid || ::kill(m_pid, 0) != 0; }, 5s);
}

std::vector<std::pair<std::string, std::string>> AccessibilityBus::clientEnvironment() const
{
    // Qt exposes its widgets to the accessibility bus without a screen reader running.
    return { { "DBUS_SESSION_BUS_ADDRESS", m_address }, { "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1" } };
}

std::vector<std::string> AccessibilityBus::names(const std::string& role) const
{
    const ProgramResult listed = RunProgram(
        { "/usr/bin/python3", QUELMARSAAS_E2E_HARNESS_DIR "/accessible_names.py", role },
        { { "DBUS_SESSION_BUS_ADDRESS", m_address } }, 30s);
    std::vector<std::string> names;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

} // namespace e2e
