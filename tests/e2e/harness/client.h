// The client as a user has it: an installation folder with the built executable and config.ini,
// started with its own home, the service host names mapped to loopback servers, and the desktop's
// opener replaced by a stub that records what it was asked to open.
#pragma once

#include "tests/common/session_bus.h"
#include "wait.h"

#include <memory>

#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace e2e {

// Owned by the test's thread.
class Installation {
public:
    // Copies the built client (its executable, and lib/ with its library and engine module) into
    // the folder (created if missing).
    explicit Installation(const std::string& folder);
    const std::string& folder() const { return m_folder; }
    std::string exePath() const { return m_folder + "/quelmarsaas"; }
    std::string operator/(const std::string& name) const { return m_folder + "/" + name; }
    bool writeConfig(const std::string& trade) const;
    // A "dll" folder with Qt WebEngine's resource packs and a "dll/locales" folder with its locale
    // packs, linked from Qt's installed ones, leaving out the locale named (e.g. "zh-CN").
    bool addDllFolder(const std::string& leaveOutLocale = std::string()) const;

private:
    std::string m_folder;
};

// The engine's host rules: each host to a loopback port; every other name does not resolve, so
// no request leaves the machine.
struct HostRules {
    std::vector<std::pair<std::string, int>> mappings;
    HostRules& map(const std::string& host, int port)
    {
        mappings.emplace_back(host, port);
        return *this;
    }
    std::string switchText() const; // "--host-resolver-rules=MAP host 127.0.0.1:port, ..."
};
// The sixteen service hosts, all to one port.
HostRules ServiceHostRules(int port);
// The sixteen service host names, ring by ring, primary first.
std::vector<std::string> ServiceHosts();

// Owned by the test's thread.
class OpenerStub {
public:
    explicit OpenerStub(const std::string& folder); // writes folder/xdg-open
    const std::string& folder() const { return m_folder; }
    std::vector<std::string> calls() const; // one line of arguments per call

private:
    std::string m_folder;
};

struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';
    std::string commandLine; // arguments joined by blanks
    long residentKiB = 0;
};
// Every process in the tree below pid (pid itself first), from /proc.
std::vector<ProcessInfo> ProcessTree(pid_t pid);
// Engine processes (command lines with --type=) anywhere below this test process, zombies left out.
// The harness makes this process the reaper of orphans, so helpers that outlive the client count.
std::vector<ProcessInfo> LiveEngineProcesses();

// Owned by the test's thread.
class ClientProcess {
public:
    struct Options {
        std::string executable;
        std::vector<std::string> arguments;
        std::string display; // ":N"
        std::string home; // HOME; XDG_* folders are made below it
        std::string pathPrefix; // put first on PATH (the opener stub's folder)
        std::string logFile; // stdout and stderr
        std::string workingDirectory; // empty: the executable's folder
        std::vector<std::pair<std::string, std::string>> environment; // added last, replacing the harness's
        // Another user to run the client as (through setpriv); the test's own user when unset.
        std::optional<testbus::UserIds> user;
        // A session bus of the client's own, as a desktop session gives its programs, unless the
        // environment above names one; false: DBUS_SESSION_BUS_ADDRESS stays unset.
        bool sessionBus = true;
    };

    ClientProcess() = default;
    ~ClientProcess(); // terminate()
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    bool start(const Options& options);
    pid_t pid() const { return m_pid; }
    bool running();
    // The exit code once the process has ended within the timeout (a signal counts as 128 + n).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = 30s);
    std::vector<ProcessInfo> tree() const { return ProcessTree(m_pid); }
    // The page's renderer process, 0 while there is none.
    pid_t renderer() const;
    // Every live renderer process of the client (one a site or page), none while there is none.
    std::vector<pid_t> renderers() const;
    // Ends the client and every engine process it left, then its session bus; SIGTERM first,
    // SIGKILL at the deadline.
    void terminate();

private:
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
    std::unique_ptr<testbus::SessionBus> m_bus; // ends with the client
};

} // namespace e2e
