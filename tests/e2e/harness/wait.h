// Bounded waits on conditions, and running the small tools the harness uses.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// Polls the condition until it holds or the timeout passes; returns whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = 50ms);

struct ProgramResult {
    int exitCode = -1; // -1: could not start, killed at the timeout, or ended by a signal
    int signal = 0; // the signal that ended it, when one did (not the timeout's)
    std::string output; // stdout and stderr together
};

// Runs argv[0] (looked up on PATH) with the given variables added to the environment; killed
// when the timeout passes.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                         std::chrono::milliseconds timeout = 20s);

// The strings as the null-terminated pointer array exec and spawn take; the strings must outlive it.
std::vector<char*> CStrings(std::vector<std::string>& strings);

} // namespace e2e
