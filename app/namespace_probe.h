// Whether this user may make the namespaces the engine's sandbox puts its helpers in: a new user
// namespace with PID and network namespaces inside it, tried in a short-lived child process as the
// engine's sandbox makes them. The try is started and answered in two steps, so that the
// executable starts it before it loads any library (the child then copies next to nothing and
// runs beside the library's load) and the client reads the answer when it decides on the sandbox.
// Plain C library only: the executable, which links nothing else, starts it.
// Main thread only: started and finished by the same thread, before the process has others.
#pragma once

#include <sys/types.h>

struct NamespaceProbe {
    bool runningAsRoot = false; // real or effective user 0: nothing is tried
    pid_t child = -1; // the trying child, until it is waited for
    int report = -1; // read end of the child's report
    int startError = 0; // errno of a start that failed
};

struct NamespaceProbeAnswer {
    bool runningAsRoot = false;
    bool userNamespaces = false; // the namespaces could be made
    // When they could not: the step that failed ("unshare", "setgroups", "uid_map" or "gid_map")
    // with its errno, or no step and the errno of a start that failed, or neither (the child
    // ended without a report).
    const char* failedStep = nullptr;
    int error = 0;
};

// Starts the try; returns at once. As root there is nothing to try.
NamespaceProbe StartNamespaceProbe();

// Waits for the child's answer and reaps it; the probe is spent afterwards (a second call answers
// as a failed start).
NamespaceProbeAnswer FinishNamespaceProbe(NamespaceProbe& probe);
