/*
 * Polls conditions against a deadline and runs child programs with captured output. Running a
 * program builds its environment and argument arrays, spawns it with both output streams on one
 * pipe, reads until the pipe ends or time runs out, and then reaps the child. Deadlines use the
 * steady clock, so a change of the system time does not stretch or cut a wait.
 */
#include "wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace e2e {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The condition is tested before the deadline, so it runs at least once even with a zero
        // timeout. The last sleep and a slow condition can carry the wait past the timeout.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         std::chrono::milliseconds timeout)
{
    ProgramResult result;
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the dup2 copies on 1 and 2
    // do not inherit that flag.
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // An inherited variable that the caller also sets is dropped, so the child sees each such
        // name once, with the caller's value.
        if (!env.count(entry.substr(0, entry.find('='))))
            envStrings.push_back(entry);
    }
    for (const auto& [name, value] : env)
        envStrings.push_back(name + "=" + value);
    // These pointers lead into envStrings, which must not change from here until the spawn.
    std::vector<char*> envp = CStrings(envStrings);
    std::vector<std::string> args = argv;
    std::vector<char*> argp = CStrings(args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    // The parent's write end has to be closed after the spawn, or the read loop would never see
    // the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool killed = false;
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd fd { pipeFds[0], POLLIN, 0 };
        // A timeout or an interrupted poll goes back to the deadline check, which decides whether
        // to kill.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // After a kill at the deadline both fields keep their defaults, so a timeout shows as exitCode
    // -1 with signal 0, while a crash shows as -1 with its signal number.
    if (!killed && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (!killed && WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

std::vector<char*> CStrings(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    // The extra slot is for the terminating null. The pointers lead into the caller's strings, so
    // growing or editing that vector afterwards leaves them dangling.
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace e2e
