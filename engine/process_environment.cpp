/*
 * Counts this process's threads and changes its environment, reporting on stderr each change made
 * while the count is not one.
 */
#include "engine/process_environment.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>

int ProcessThreadCount()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        // Leaves out "." and ".."; the other entries are one per thread.
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(tasks);
    return count;
}

namespace {
// Checked before the change, so the check's own reading of /proc is not raced either.
bool SingleThreaded(const char* name)
{
    const int threads = ProcessThreadCount();
    // An unreadable /proc gives 0, which is reported like a count above one.
    if (threads == 1)
        return true;
    fprintf(stderr, "The environment was changed (%s) while %d threads ran; every change belongs before the first thread starts.\n",
            name, threads);
    return false;
}
} // namespace

bool SetProcessVariable(const char* name, const std::string& value)
{
    const bool alone = SingleThreaded(name);
    // The 1 replaces a value already set.
    setenv(name, value.c_str(), 1);
    return alone;
}

bool UnsetProcessVariable(const char* name)
{
    const bool alone = SingleThreaded(name);
    unsetenv(name);
    return alone;
}
