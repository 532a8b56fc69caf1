// Handing a saved file (or a folder) to the desktop's associated program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Variables of the start environment a program started later must not get: the launcher's
// start-up token was the client's, used when its window came up; a program that presents it
// again would be let forward (or refused) on the strength of the client's start.
inline constexpr std::string_view kLaunchTokenVariables[] = { "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN" };

// The environment an opened program starts with: the start environment ("NAME=value" entries)
// without the launch tokens.
std::vector<std::string> OpenerEnvironment(const std::vector<std::string>& startEnvironment);

// Starts "xdg-open <path>" with OpenerEnvironment(StartEnvironment()), as a program of its own:
// in a session of its own, holding no descriptor of the client's but the standard three (the
// engine's sockets, shared memory and packs stay the engine's, so its processes end with the
// client whatever the program does). Never waits for it; true when it could be started.
// Any thread.
bool OpenWithAssociatedProgram(const std::string& path);
