// Whether the engine runs its pages in the sandbox. Qt WebEngine's sandbox on Linux puts each
// helper in new user, PID and network namespaces and filters its system calls; it needs a user
// other than root and a kernel that lets that user make namespaces. Where both hold the pages run
// sandboxed; elsewhere the client starts without it and says why.
#pragma once

#include <string>

// Gathered once at start, in the main process.
struct SandboxFacts {
    bool runningAsRoot = false; // real or effective user 0
    bool userNamespaces = false; // a new user namespace with PID and network namespaces could be made
    std::string namespaceProblem; // why not, as the kernel answered (empty when it could)
};

struct SandboxDecision {
    bool sandbox = false;
    std::string reason; // why it is off, for the user; empty when on
};

SandboxDecision DecideSandbox(const SandboxFacts& facts);
