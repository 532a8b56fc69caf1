// Every change the client makes to its own process's environment goes through here. The C
// library's setenv may move and free the environment's array, and unsetenv shifts its entries,
// while a getenv on another thread walks it: nothing guards the readers (the font library, the
// engine, the C library itself read the environment on threads of their own). So every change is
// made while the process has one thread: the entry makes them all before it starts the first
// thread (RunEntry), and a change made later is named on stderr as the fault it is.
#pragma once

#include <string>

// The threads of this process now (its tasks in /proc); 0 when that cannot be read.
int ProcessThreadCount();

// Sets or unsets one variable. Main thread, before the first other thread starts; true when it
// was so (the change is made either way, and named on stderr when it was not).
bool SetProcessVariable(const char* name, const std::string& value);
bool UnsetProcessVariable(const char* name);
