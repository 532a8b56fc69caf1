// The client's library as the launcher loads it, over the simulated engine: the launcher, the
// loading of the client's code and a whole run of the entry, without Qt WebEngine, so the
// sanitized build covers them too. The run is RunEntryProcess's (the user leaves once the
// browser exists); started as `quelmarsaas --entry-process <folder>/`. After the run it says how
// the page sandbox was decided and whether a child of the process is left unreaped.
#include "app/engine_hardening.h"
#include "tests/shell/entry_process.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int QuelmarsaasClientRun(int argc, char** argv, NamespaceProbe* probe)
{
    if (probe)
        AdoptNamespaceProbe(*probe);
    const int exitCode = RunEntryProcess(argc, argv);
    const SandboxDecision& sandbox = PageSandboxDecision();
    std::printf("page sandbox: %s\n", sandbox.sandbox ? "on" : sandbox.reason.c_str());
    // The simulated engine starts no process: any child still there is the sandbox check's.
    const bool childLeft = ::waitpid(-1, nullptr, WNOHANG) >= 0 || errno != ECHILD;
    std::printf("children left: %s\n", childLeft ? "some" : "none");
    return exitCode;
}
