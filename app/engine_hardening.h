// What the main process settles before the engine hears of anything: whether its pages run in the
// sandbox, and a command line and environment without the switches that would undo the client's
// rules (policies/switch_policy.h). What is dropped, and why the sandbox is off, is said once on
// stderr.
#pragma once

#include "app/namespace_probe.h"
#include "policies/sandbox_policy.h"

#include <string>
#include <vector>

// Whether a new user namespace, with PID and network namespaces inside it as the engine makes them
// for its helpers, can be made by this user (app/namespace_probe.h). The first call takes the
// answer of the probe the executable started, if it handed one over; later calls try anew.
SandboxFacts GatherSandboxFacts();

// Main thread, before the first GatherSandboxFacts: the probe the executable started before it
// loaded the client's library.
void AdoptNamespaceProbe(const NamespaceProbe& probe);

// Decided on the first call from the facts of this process; the same answer afterwards.
// Main thread first; read-only afterwards.
const SandboxDecision& PageSandboxDecision();

// Main thread only. The process's arguments as the client goes on with them; it outlives the
// application object that keeps pointers into it.
class HardenedCommandLine {
public:
    // In the main process: drops the switches and unsets the variables that undo the client's
    // rules, and says on stderr what was dropped and why the page sandbox is off. An engine
    // subprocess's arguments are the engine's own and stay as they are.
    HardenedCommandLine(int argc, char** argv);
    HardenedCommandLine(const HardenedCommandLine&) = delete;
    HardenedCommandLine& operator=(const HardenedCommandLine&) = delete;

    int argc() const { return static_cast<int>(m_strings.size()); }
    char** argv() { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers; // into m_strings, null-terminated
};
