#include "app/engine_hardening.h"

#include "engine/tcefapplication.h"
#include "policies/switch_policy.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

namespace {
// Qt WebEngine reads these switches in place of the command line's; the runtime unsets it before
// the engine starts (engine/qt/qt_runtime.cpp), and what it held is reported like the rest.
constexpr const char* kChromiumFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

// The steps the namespace probe takes in its child, as the engine's sandbox takes them.
enum ProbeStep : int { kUnshare = 1, kSetGroups, kUidMap, kGidMap };

const char* probeStepName(int step)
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
    const size_t length = std::strlen(text);
    const bool written = ::write(fd, text, length) == static_cast<ssize_t>(length);
    ::close(fd);
    return written;
}

void reportAndExit(int pipeFd, int step)
{
    const int report[2] = { step, errno };
    (void)!::write(pipeFd, report, sizeof(report));
    ::_exit(1);
}
} // namespace

SandboxFacts GatherSandboxFacts()
{
    SandboxFacts facts;
    // Root by either identity counts as root: the sandbox is made for an ordinary user.
    facts.runningAsRoot = ::geteuid() == 0 || ::getuid() == 0;
    if (facts.runningAsRoot)
        return facts;
    // Prepared before the fork: the child only writes them.
    char uidMap[64];
    char gidMap[64];
    std::snprintf(uidMap, sizeof(uidMap), "0 %u 1\n", static_cast<unsigned>(::geteuid()));
    std::snprintf(gidMap, sizeof(gidMap), "0 %u 1\n", static_cast<unsigned>(::getegid()));
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        facts.namespaceProblem = std::strerror(errno);
        return facts;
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
        facts.namespaceProblem = std::strerror(errno);
        ::close(report[0]);
        return facts;
    }
    int failure[2] = { 0, 0 };
    ssize_t got;
    do
        got = ::read(report[0], failure, sizeof(failure));
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    facts.userNamespaces = got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!facts.userNamespaces) {
        facts.namespaceProblem = got == static_cast<ssize_t>(sizeof(failure))
            ? std::string(probeStepName(failure[0])) + ": " + std::strerror(failure[1])
            : std::string("the test process failed");
    }
    return facts;
}

const SandboxDecision& PageSandboxDecision()
{
    static const SandboxDecision decision = DecideSandbox(GatherSandboxFacts());
    return decision;
}

HardenedCommandLine::HardenedCommandLine(int argc, char** argv)
{
    std::vector<std::string> arguments(argv, argv + argc);
    if (!TCefApplication::IsSubprocessCommandLine(argc, argv) && !arguments.empty()) {
        const SandboxDecision& sandbox = PageSandboxDecision();
        // The program's name is no switch, whatever it looks like.
        const std::string program = arguments.front();
        FilteredArguments filtered = FilterEngineArguments({ arguments.begin() + 1, arguments.end() }, sandbox.sandbox);
        arguments = { program };
        arguments.insert(arguments.end(), filtered.kept.begin(), filtered.kept.end());

        std::vector<std::string> variables;
        for (const VariableRule& rule : kVariableRules) {
            const std::string name(rule.name);
            const char* value = std::getenv(name.c_str());
            if (value && IsDroppedVariable(name, value, sandbox.sandbox)) {
                variables.push_back(name + "=" + value);
                ::unsetenv(name.c_str());
            }
        }
        // The variable itself is never used (the runtime unsets it): the switches in it that the
        // client passes on join the command line's, the others are named.
        if (const char* flags = std::getenv(kChromiumFlagsVariable)) {
            std::istringstream words(flags);
            for (std::string word; words >> word;) {
                if (IsAllowedSwitch(word, sandbox.sandbox))
                    arguments.push_back(word);
                else
                    filtered.dropped.push_back(word + " (" + kChromiumFlagsVariable + ")");
            }
        }
        const std::string dropped = DroppedSwitchesMessage(filtered.dropped, variables);
        if (!dropped.empty())
            std::fprintf(stderr, "quelmarsaas: %s\n", dropped.c_str());
        if (!sandbox.sandbox)
            std::fprintf(stderr, "quelmarsaas: %s\n", sandbox.reason.c_str());
    }
    m_strings = std::move(arguments);
    for (std::string& argument : m_strings)
        m_pointers.push_back(argument.data());
    m_pointers.push_back(nullptr);
}
