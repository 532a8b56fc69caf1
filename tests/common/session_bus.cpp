/*
 * Starts a private dbus-daemon, learns its address from the first line it prints, and ends it in
 * the destructor. A failed start leaves the address empty and the reason in m_startError. m_pid is
 * positive only in the object that spawned a running daemon, so an inherited bus is never ended
 * from here. UseOwnSessionBus publishes the address in the environment, where child processes of
 * the run find it and join the same bus.
 */
#include "session_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testbus {
namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kStartDeadline = std::chrono::seconds(10);
constexpr auto kEndDeadline = std::chrono::seconds(5);
// Names the bus a test program started for its run, so the processes of that run reuse it.
constexpr const char* kRunBusVariable = "QUELMARSAAS_TEST_RUN_BUS";

// Reaps the daemon if it has ended within the deadline; whether it has.
bool reaped(pid_t pid, Clock::duration deadline)
{
    const auto until = Clock::now() + deadline;
    do {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        // ECHILD means there is no such child left to wait for, which counts as ended.
        if (done == pid || (done < 0 && errno == ECHILD))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < until);
    return false;
}
} // namespace

std::vector<std::string> AsUserPrefix(const std::optional<UserIds>& user)
{
    if (!user)
        return {};
    return { "/usr/bin/setpriv", "--reuid=" + std::to_string(user->uid), "--regid=" + std::to_string(user->gid),
             "--clear-groups", "--" };
}

// The variable must be set, as a std::string cannot be made from null; UseOwnSessionBus checks
// that first.
SessionBus::SessionBus(Inherited)
    : m_address(std::getenv("DBUS_SESSION_BUS_ADDRESS"))
{
}

SessionBus::SessionBus(std::optional<UserIds> user, const std::string& runtimeFolder)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        m_startError = "no pipe for the bus's address";
        return;
    }
    // setpriv replaces itself with the daemon and --nofork keeps that process, so m_pid is the
    // daemon's own and can be signalled and waited for.
    std::vector<std::string> args = AsUserPrefix(user);
    for (const char* word : { "dbus-daemon", "--session", "--nofork", "--print-address=1" })
        args.emplace_back(word);
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy on descriptor 1 does not inherit close-on-exec, so it survives into the daemon.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // As root it says on every start that it could not raise its descriptor limit.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // It outlives whatever it might inherit (a death test's pipe, whose reader waits for its end).
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // An inherited XDG_RUNTIME_DIR is left out when a folder is given, so the daemon sees just one
    // value.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (runtimeFolder.empty() || std::strncmp(*entry, "XDG_RUNTIME_DIR=", 16) != 0)
            environment.emplace_back(*entry);
    }
    if (!runtimeFolder.empty())
        environment.push_back("XDG_RUNTIME_DIR=" + runtimeFolder);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawnp returns the error number itself, hence strerror(spawned) and not errno.
    if (spawned != 0) {
        m_pid = -1;
        m_startError = std::string("dbus-daemon could not be started: ") + std::strerror(spawned);
        ::close(out[0]);
        return;
    }

    // The daemon prints its address once it listens.
    const auto until = Clock::now() + kStartDeadline;
    std::string line;
    while (line.find('\n') == std::string::npos && Clock::now() < until) {
        pollfd ready { out[0], POLLIN, 0 };
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        // The wait is clamped to 0 because a negative timeout would make poll wait without end. A
        // timeout or an interruption goes back to the deadline check.
        if (::poll(&ready, 1, static_cast<int>(left > 0 ? left : 0)) <= 0)
            continue;
        char chunk[512];
        const ssize_t got = ::read(out[0], chunk, sizeof chunk);
        // End of file shows here because the parent closed its own write end; the daemon has gone
        // before finishing its line.
        if (got <= 0)
            break;
        line.append(chunk, static_cast<size_t>(got));
    }
    ::close(out[0]);
    const size_t end = line.find('\n');
    if (end == std::string::npos || end == 0) {
        m_startError = "dbus-daemon printed no address: " + line;
        ::kill(m_pid, SIGKILL);
        reaped(m_pid, kEndDeadline);
        // The destructor must not signal this number again, as the system may give it to another
        // process.
        m_pid = -1;
        return;
    }
    m_address = line.substr(0, end);
}

SessionBus::~SessionBus()
{
    // kill with -1 would signal every process this user may signal, so this check must come first.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    if (!reaped(m_pid, kEndDeadline)) {
        ::kill(m_pid, SIGKILL);
        reaped(m_pid, kEndDeadline);
    }
}

std::unique_ptr<SessionBus> UseOwnSessionBus()
{
    // A process of the same run (a death test's child runs the program again) uses the run's bus.
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* own = std::getenv(kRunBusVariable);
    // Both must match: a desktop session's bus address alone does not make it the run's bus.
    if (named && own && std::string(named) == own)
        return std::make_unique<SessionBus>(SessionBus::Inherited {});
    auto bus = std::make_unique<SessionBus>();
    if (!bus->started()) {
        std::fprintf(stderr, "no session bus for the tests: %s\n", bus->startError().c_str());
        return nullptr;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    ::setenv(kRunBusVariable, bus->address().c_str(), 1);
    // The variables keep naming this bus after it ends, so the caller must hold the object for the
    // whole run.
    return bus;
}

} // namespace testbus
