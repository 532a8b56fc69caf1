// Handing a saved file to the desktop's associated program.
#pragma once

#include <string>

// Starts "xdg-open <path>" detached, with the environment the client was started with
// (StartEnvironment), and never waits for it; true when it could be started.
bool OpenWithAssociatedProgram(const std::string& path);
