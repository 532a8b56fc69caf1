// A session bus of the test's own, on which the client's widgets are exposed to the
// accessibility bus as a screen reader sees them (without one running). Owned by the test's
// thread.
#pragma once

#include "temp_dir.h"
#include "tests/common/session_bus.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

class AccessibilityBus {
public:
    // The accessibility bus keeps its socket in a folder of this bus's own: one in the shared
    // runtime folder would be removed under it by another test's bus ending beside it.
    AccessibilityBus() : m_bus(std::nullopt, m_runtime.path()) { }
    // The session bus starts with the object and ends with it, and the accessibility bus with it.
    bool started() const { return m_bus.started(); }
    std::string startError() const { return m_bus.startError(); }
    // The session bus's address, for a service of the test's own on it.
    const std::string& address() const { return m_bus.address(); }
    // What the client's environment needs for its widgets to appear on the bus.
    std::vector<std::pair<std::string, std::string>> clientEnvironment() const;
    // The names of every widget of a role ("push button", "label") the applications show now. The
    // whole list or none: a read the applications did not answer in time fails the test.
    std::vector<std::string> names(const std::string& role) const;
    // Whether every one of the names is read for a widget of the role shown now (one read).
    bool shows(const std::string& role, const std::vector<std::string>& wanted) const;
    // Presses the first widget of the role with that name, as a screen reader's user does;
    // false when there is none (or the bus was not read whole, which fails the test).
    bool press(const std::string& role, const std::string& name) const;

private:
    // Runs the walk of the bus with the role (and the name to press); its output, or none when the
    // bus could not be read whole (the test fails, with the reason).
    std::optional<std::string> walk(const std::vector<std::string>& arguments) const;

    TempDir m_runtime; // made before the bus, removed after it
    testbus::SessionBus m_bus;
};

} // namespace e2e
