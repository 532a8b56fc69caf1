// How the main process tells the engine's subprocesses where the engine's helper is, so that the
// client's executable started with --type= becomes the helper without loading the client's code.
#pragma once

// The helper's full path, set in the main process's environment before the engine starts; the
// engine's subprocesses inherit it.
inline constexpr char kEngineHelperVariable[] = "QUELMARSAAS_ENGINE_HELPER";
