#include "policies/start_environment.h"

#include <unistd.h>

namespace {
std::vector<std::string> copyOf(char** environment)
{
    std::vector<std::string> entries;
    for (char** entry = environment; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

// Filled by the loader as it loads the code, before the program's own code runs; nothing of the
// client has set a variable by then.
std::vector<std::string>& kept()
{
    static std::vector<std::string> entries = copyOf(environ);
    return entries;
}

__attribute__((constructor)) void keepStartEnvironment() { kept(); }
} // namespace

const std::vector<std::string>& StartEnvironment() { return kept(); }
