// The client's library as the launcher loads it, over the simulated engine: the launcher, the
// loading of the client's code and a whole run of the entry, without Qt WebEngine, so the
// sanitized build covers them too. The run is RunEntryProcess's (the user leaves once the
// browser exists); started as `quelmarsaas --entry-process <folder>/`.
#include "tests/shell/entry_process.h"

extern "C" __attribute__((visibility("default"))) int QuelmarsaasClientMain(int argc, char** argv)
{
    return RunEntryProcess(argc, argv);
}
