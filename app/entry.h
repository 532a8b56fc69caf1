// The process entry: configure the runtime, start it, run the shell window's life, shut down.
#pragma once

#include <QString>

// Creates the runtime object and applies the engine settings in their order. exeFolder ends in
// a separator; empty means the running executable's folder.
void ConfigureRuntime(int argc, char** argv, const QString& exeFolder = QString());
// Frees the runtime object; in the main process that shuts the engine down.
void FreeRuntime();
// The whole entry; returns the process's exit code.
int RunEntry(int argc, char** argv, const QString& exeFolder = QString());
