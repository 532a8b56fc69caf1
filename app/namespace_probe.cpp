#include "app/namespace_probe.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The steps the child takes, as the engine's sandbox takes them.
enum ProbeStep : int { kUnshare = 1, kSetGroups, kUidMap, kGidMap };

const char* stepName(int step)
{
    switch (step) {
    case kUnshare:
        return "unshare";
    case kSetGroups:
        return "setgroups";
    case kUidMap:
        return "uid_map";
    default:
        return "gid_map";
    }
}

// In the forked child: only calls that are safe after fork in a process with threads.
bool writeWhole(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const size_t length = strlen(text);
    const bool written = ::write(fd, text, length) == static_cast<ssize_t>(length);
    ::close(fd);
    return written;
}

[[noreturn]] void reportAndExit(int pipeFd, int step)
{
    const int report[2] = { step, errno };
    (void)!::write(pipeFd, report, sizeof(report));
    ::_exit(1);
}
} // namespace

NamespaceProbe StartNamespaceProbe()
{
    NamespaceProbe probe;
    // Root by either identity counts as root: the sandbox is made for an ordinary user.
    probe.runningAsRoot = ::geteuid() == 0 || ::getuid() == 0;
    if (probe.runningAsRoot)
        return probe;
    // Prepared before the fork: the child only writes them.
    char uidMap[64];
    char gidMap[64];
    snprintf(uidMap, sizeof(uidMap), "0 %u 1\n", static_cast<unsigned>(::geteuid()));
    snprintf(gidMap, sizeof(gidMap), "0 %u 1\n", static_cast<unsigned>(::getegid()));
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        probe.startError = errno;
        return probe;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET) != 0)
            reportAndExit(report[1], kUnshare);
        if (!writeWhole("/proc/self/setgroups", "deny"))
            reportAndExit(report[1], kSetGroups);
        if (!writeWhole("/proc/self/uid_map", uidMap))
            reportAndExit(report[1], kUidMap);
        if (!writeWhole("/proc/self/gid_map", gidMap))
            reportAndExit(report[1], kGidMap);
        ::_exit(0);
    }
    ::close(report[1]);
    if (child < 0) {
        probe.startError = errno;
        ::close(report[0]);
        return probe;
    }
    probe.child = child;
    probe.report = report[0];
    return probe;
}

NamespaceProbeAnswer FinishNamespaceProbe(NamespaceProbe& probe)
{
    NamespaceProbeAnswer answer;
    answer.runningAsRoot = probe.runningAsRoot;
    if (probe.runningAsRoot)
        return answer;
    if (probe.child < 0) {
        answer.error = probe.startError ? probe.startError : ECHILD;
        return answer;
    }
    // The child writes a report only when a step fails; its end closes the pipe.
    int failure[2] = { 0, 0 };
    ssize_t got;
    do
        got = ::read(probe.report, failure, sizeof(failure));
    while (got < 0 && errno == EINTR);
    ::close(probe.report);
    int status = 0;
    pid_t waited;
    do
        waited = ::waitpid(probe.child, &status, 0);
    while (waited < 0 && errno == EINTR);
    probe = NamespaceProbe();
    answer.userNamespaces = got == 0 && waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!answer.userNamespaces && got == static_cast<ssize_t>(sizeof(failure))) {
        answer.failedStep = stepName(failure[0]);
        answer.error = failure[1];
    }
    return answer;
}
