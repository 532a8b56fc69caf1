// A session bus of the test's own, on which the client's widgets are exposed to the
// accessibility bus as a screen reader sees them (without one running). Owned by the test's
// thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace e2e {

class AccessibilityBus {
public:
    AccessibilityBus(); // starts the session bus; started() says whether it did
    ~AccessibilityBus(); // ends it, and the accessibility bus with it
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool started() const { return m_pid > 0; }
    std::string startError() const { return m_startError; }
    // What the client's environment needs for its widgets to appear on the bus.
    std::vector<std::pair<std::string, std::string>> clientEnvironment() const;
    // The names of every widget of a role ("push button", "label") the applications show now.
    std::vector<std::string> names(const std::string& role) const;

private:
    std::string m_address;
    int m_pid = -1;
    std::string m_startError;
};

} // namespace e2e
