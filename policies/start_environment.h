// The environment the process was started with, kept before anything of the client or its engine
// changes its own (the engine's helper, its resources, its sandbox, GL and shader settings): the
// programs the client starts for the user get this one, as if the user had started them.
#pragma once

#include <string>
#include <vector>

// "NAME=value" entries in their order. Taken when the client's code is loaded, before any of it
// runs; the live environment where it was never taken. Any thread (it is read-only once taken).
const std::vector<std::string>& StartEnvironment();
