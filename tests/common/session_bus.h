// A session bus of a test's own, as a desktop session gives the programs it starts: a dbus-daemon
// started with the test and ended with it, so what the client does with D-Bus is the same on every
// machine, whether or not the machine would autolaunch a bus. Owned by the thread that made it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testbus {

struct UserIds {
    uid_t uid = 0;
    gid_t gid = 0;
};
// The words that run a program as that user (setpriv, no supplementary groups); none for no user.
std::vector<std::string> AsUserPrefix(const std::optional<UserIds>& user);

class SessionBus {
public:
    // Starts the daemon, as the user named (a bus answers only its own user), else as this process's.
    // The services it starts (the accessibility bus's launcher) keep their sockets in the runtime
    // folder given, else in this process's, which tests running beside each other may share.
    explicit SessionBus(std::optional<UserIds> user = std::nullopt, const std::string& runtimeFolder = std::string());
    // The bus of the run this process belongs to, which another process of it started and ends.
    struct Inherited { };
    explicit SessionBus(Inherited);
    ~SessionBus(); // ends the daemon it started, and the services it started go with it
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool started() const { return !m_address.empty(); }
    const std::string& address() const { return m_address; }
    const std::string& startError() const { return m_startError; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::string m_address;
    std::string m_startError;
};

// For a test program whose processes are the client: a bus of its own for the whole run, named
// in its environment (so every process it starts uses it too); null, with the reason on stderr,
// when none could be started.
std::unique_ptr<SessionBus> UseOwnSessionBus();

} // namespace testbus
