// A whole run of the entry in a process of its own, as the client runs: the entry makes and ends
// the application object itself. shell_tests starts itself with kEntryProcessSwitch for it.
#pragma once

inline constexpr char kEntryProcessSwitch[] = "--entry-process";

// argv: the program, kEntryProcessSwitch, the executable's folder (ending in '/'). The user
// leaves once the browser exists and answers the question with "&Y 是"; what the process saw is
// written to stdout, one line each. Returns the entry's exit code.
int RunEntryProcess(int argc, char** argv);
