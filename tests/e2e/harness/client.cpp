/*
 * Installs the built client into a test folder, starts it in a controlled environment and watches
 * its processes through /proc. Installation lays out the files, HostRules and OpenerStub stand in
 * for the network and the desktop's link opener, and ClientProcess runs the client from start to
 * terminate. The test process makes itself the reaper of orphaned descendants, so engine helpers
 * stay below it in the process tree and can be found and killed after the client has gone.
 */
#include "client.h"

#include "service_hosts.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef QUELMARSAAS_CLIENT_PATH
#error "QUELMARSAAS_CLIENT_PATH names the built client"
#endif
#ifndef QUELMARSAAS_CLIENT_LIBRARY_PATH
#error "QUELMARSAAS_CLIENT_LIBRARY_PATH names the built client's library"
#endif
#ifndef QUELMARSAAS_ENGINE_MODULE_PATH
#error "QUELMARSAAS_ENGINE_MODULE_PATH names the built engine module"
#endif

namespace e2e {

namespace fs = std::filesystem;

namespace {
constexpr const char* kQtResources = "/usr/share/qt6/resources";
constexpr const char* kQtLocales = "/usr/share/qt6/translations/qtwebengine_locales";

// Fills info from three files of /proc. Only an unreadable stat makes it return false; the command
// line may be empty, and the memory figure keeps its earlier value when status has no VmRSS line.
bool readProcessFiles(pid_t pid, ProcessInfo& info)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The command name is in parentheses and may hold blanks: the fields follow the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    // Skips the ")" and the blank after it: "42 (a b) S 7 ..." gives state S and parent 7.
    std::istringstream fields(line.substr(close + 2));
    fields >> info.state >> info.parent;
    info.pid = pid;
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    // The kernel separates arguments with NUL bytes; blanks make the command line searchable as
    // one text.
    for (char& c : raw) {
        if (c == '\0')
            c = ' ';
    }
    while (!raw.empty() && raw.back() == ' ')
        raw.pop_back();
    info.commandLine = raw;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string entry; std::getline(status, entry);) {
        // "VmRSS:   1234 kB" gives 1234, because std::stol skips the leading blanks and stops at
        // the unit.
        if (entry.rfind("VmRSS:", 0) == 0)
            info.residentKiB = std::stol(entry.substr(6));
    }
    return true;
}

bool readProcess(pid_t pid, ProcessInfo& info)
{
    // A process that ends while its files are read makes the read fail (the stream library
    // throws then): it is gone, as if it had not been listed.
    try {
        return readProcessFiles(pid, info);
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<ProcessInfo> allProcesses()
{
    std::vector<ProcessInfo> processes;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return processes;
    while (dirent* entry = ::readdir(proc)) {
        // std::atoi gives 0 for entries that are not processes, such as "meminfo", and the test
        // below drops them.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        ProcessInfo info;
        if (pid > 0 && readProcess(pid, info))
            processes.push_back(info);
    }
    ::closedir(proc);
    return processes;
}

void becomeReaper()
{
    // Engine helpers that outlive the client are re-parented here instead of to init, so a test
    // can still find them.
    static const bool done = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    (void)done;
}

void reapZombies(const std::vector<ProcessInfo>& processes, pid_t keep)
{
    for (const ProcessInfo& info : processes) {
        // waitpid can collect only this process's own children, so zombies further down are left
        // to their parents. The process named by keep is passed over because collecting it would
        // take its exit status away from whoever waits for it.
        if (info.state == 'Z' && info.parent == ::getpid() && info.pid != keep)
            ::waitpid(info.pid, nullptr, WNOHANG);
    }
}

// Lays the file down under a new name and renames it into place, as a package upgrade does: a
// client running from the old file keeps its pages mapped.
void ReplaceFile(const fs::path& from, const fs::path& to, std::error_code& error)
{
    const fs::path fresh = to.string() + ".new";
    // A ".new" file left by an interrupted run is overwritten. The rename happens only after a
    // complete copy, so a failed copy leaves the installed file as it was.
    if (fs::copy_file(from, fresh, fs::copy_options::overwrite_existing, error))
        fs::rename(fresh, to, error);
}
} // namespace

Installation::Installation(const std::string& folder)
    : m_folder(folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    ReplaceFile(QUELMARSAAS_CLIENT_PATH, exePath(), error);
    // The executable loads the client's code from lib/ beside it, and that the engine module
    // beside itself, as installed.
    const fs::path libraries = fs::path(folder) / "lib";
    fs::create_directories(libraries, error);
    // The libraries keep their file names, since the loader looks them up by name.
    for (const fs::path library : { QUELMARSAAS_CLIENT_LIBRARY_PATH, QUELMARSAAS_ENGINE_MODULE_PATH })
        ReplaceFile(library, libraries / library.filename(), error);
}

bool Installation::writeConfig(const std::string& trade) const
{
    return WriteFile(m_folder + "/config.ini", "[setting]\ntrade=" + trade + "\n");
}

// Links the engine's resources and locales into dll/ instead of copying them. The locale to leave
// out is named without its extension: "de" leaves out de.pak.
bool Installation::addDllFolder(const std::string& leaveOutLocale) const
{
    std::error_code error;
    const fs::path dll = fs::path(m_folder) / "dll";
    fs::create_directories(dll / "locales", error);
    for (const auto& entry : fs::directory_iterator(kQtResources, error))
        fs::create_symlink(entry.path(), dll / entry.path().filename(), error);
    for (const auto& entry : fs::directory_iterator(kQtLocales, error)) {
        if (entry.path().stem() != leaveOutLocale)
            fs::create_symlink(entry.path(), dll / "locales" / entry.path().filename(), error);
    }
    return !error;
}

std::string HostRules::switchText() const
{
    std::string rules;
    for (const auto& [host, port] : mappings)
        rules += "MAP " + host + " 127.0.0.1:" + std::to_string(port) + ", ";
    rules += "MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost";
    return "--host-resolver-rules=" + rules;
}

std::vector<std::string> ServiceHosts()
{
    return std::vector<std::string>(std::begin(site::kServiceHosts), std::end(site::kServiceHosts));
}

HostRules ServiceHostRules(int port)
{
    HostRules rules;
    for (const std::string& host : ServiceHosts())
        rules.map(host, port);
    return rules;
}

// Writes a script named xdg-open that appends its arguments to a file as one line per call. It
// takes effect only when the folder comes first in the client's PATH, which Options::pathPrefix is
// for.
OpenerStub::OpenerStub(const std::string& folder)
    : m_folder(folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    WriteFile(folder + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + folder + "/xdg-open.calls'\n", 0755);
}

std::vector<std::string> OpenerStub::calls() const
{
    std::vector<std::string> lines;
    std::istringstream content(ReadFile(m_folder + "/xdg-open.calls"));
    for (std::string line; std::getline(content, line);)
        lines.push_back(line);
    return lines;
}

// Walks breadth first over a single snapshot. The result starts with the process itself and is
// empty when that process is not listed. If 10 started 11 and 12, and 11 started 13, the order is
// 10, 11, 12, 13.
std::vector<ProcessInfo> ProcessTree(pid_t pid)
{
    const std::vector<ProcessInfo> processes = allProcesses();
    std::vector<ProcessInfo> tree;
    for (const ProcessInfo& info : processes) {
        if (info.pid == pid)
            tree.push_back(info);
    }
    // The vector grows while it is walked, so this must stay an index loop; push_back would
    // invalidate iterators.
    for (size_t i = 0; i < tree.size(); ++i) {
        for (const ProcessInfo& info : processes) {
            if (info.parent == tree[i].pid)
                tree.push_back(info);
        }
    }
    return tree;
}

// Searches below the test process, not below one client, so it also finds helpers whose client has
// ended, and those of any other client this test started. Each call reaps zombies too, which lets
// terminate poll it until nothing is left.
std::vector<ProcessInfo> LiveEngineProcesses()
{
    std::vector<ProcessInfo> live;
    const std::vector<ProcessInfo> below = ProcessTree(::getpid());
    reapZombies(below, -1);
    for (const ProcessInfo& info : below) {
        if (info.state != 'Z' && info.commandLine.find("--type=") != std::string::npos)
            live.push_back(info);
    }
    return live;
}

ClientProcess::~ClientProcess()
{
    terminate();
}

// Prepares the home folder, environment and session bus, then spawns the client in a process group
// of its own. An earlier run must have ended, because its pid and bus are replaced here. False
// means that the bus or the spawn failed.
bool ClientProcess::start(const Options& options)
{
    // Done before the spawn, so that a helper orphaned early is already adopted by this process.
    becomeReaper();
    // A test may start the client again after an earlier run ended: that run's code is not this one's.
    m_exitCode.reset();
    const std::string home = options.home;
    std::error_code error;
    for (const char* sub : { ".config", ".cache", ".local/share" })
        fs::create_directories(fs::path(home) / sub, error);
    // The XDG rules require the runtime folder to be open to its user alone, hence the explicit
    // mode 0700 whatever the umask.
    const std::string runtime = home + "/runtime";
    fs::create_directories(runtime, error);
    ::chmod(runtime.c_str(), 0700);

    // The environment is built from nothing instead of copied, so settings of the machine running
    // the test do not reach the client.
    std::vector<std::string> env {
        "HOME=" + home,
        "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_CACHE_HOME=" + home + "/.cache",
        "XDG_DATA_HOME=" + home + "/.local/share",
        "XDG_RUNTIME_DIR=" + runtime,
        "DISPLAY=" + options.display,
        "PATH=" + (options.pathPrefix.empty() ? std::string() : options.pathPrefix + ":") + "/usr/local/bin:/usr/bin:/bin",
        "LANG=C.UTF-8",
        "QT_QPA_PLATFORM=xcb",
    };
    // A client built with the sanitizers reports as the test run asks (scripts/chaos.sh --sanitized).
    for (const char* name : { "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS" }) {
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    }
    // A variable the test names replaces the harness's own of that name.
    for (const auto& [name, value] : options.environment) {
        // The "=" belongs to the comparison: replacing LANG must not remove LANGUAGE. The name is
        // captured with an initializer because C++17 lambdas cannot capture a structured binding
        // directly.
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&name = name](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; }),
                  env.end());
        env.push_back(name + "=" + value);
    }
    // A test that names its own bus, as AccessibilityBus::clientEnvironment does, must not have it
    // overridden by a second one.
    const bool busNamed = std::any_of(options.environment.begin(), options.environment.end(),
                                      [](const auto& variable) { return variable.first == "DBUS_SESSION_BUS_ADDRESS"; });
    m_bus.reset();
    if (options.sessionBus && !busNamed) {
        m_bus = std::make_unique<testbus::SessionBus>(options.user);
        if (!m_bus->started()) {
            std::fprintf(stderr, "the client's session bus did not start: %s\n", m_bus->startError().c_str());
            return false;
        }
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_bus->address());
    }
    std::vector<char*> envp = CStrings(env);
    // With a user given, args[0] is setpriv, which replaces itself with the client by exec, so
    // m_pid is still the client's pid.
    std::vector<std::string> args = testbus::AsUserPrefix(options.user);
    args.push_back(options.executable);
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argp = CStrings(args);

    const std::string workingDirectory = options.workingDirectory.empty()
        ? fs::path(options.executable).parent_path().string()
        : options.workingDirectory;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string log = options.logFile.empty() ? std::string("/dev/null") : options.logFile;
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in the order they were added, so stderr joins the log only after stdout has
    // been opened on it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's pid. terminate can then signal -m_pid
    // and reach the client with its helpers, but not the test.
    posix_spawnattr_setpgroup(&attributes, 0);
    // Added after the log is opened, so a relative log path counts from the test's folder. A
    // relative executable path would be looked up from the new folder.
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    const int spawned = posix_spawn(&m_pid, args[0].c_str(), &actions, &attributes, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn leaves the pid unspecified on failure, and the other methods take a positive
    // value for a started client.
    if (spawned != 0)
        m_pid = -1;
    return m_pid > 0;
}

bool ClientProcess::running()
{
    return m_pid > 0 && !waitForExit(0ms).has_value();
}

// Gives the exit code, or nothing when the client is still running at the timeout or was never
// started. The code is kept in m_exitCode because the system hands out a child's status only once.
std::optional<int> ClientProcess::waitForExit(std::chrono::milliseconds timeout)
{
    if (m_exitCode || m_pid <= 0)
        return m_exitCode;
    WaitUntil(
        [this] {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
                return false;
            // Death by a signal is reported as a shell does it: SIGSEGV, 11, gives 139, and
            // SIGKILL, 9, gives 137.
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        timeout, 20ms);
    return m_exitCode;
}

// Asks the process group to end, kills it after 10 seconds, then clears away leftover helpers. It
// can be called again: m_exitCode stays readable and keeps the group from being signalled a second
// time, when its number might belong to others.
void ClientProcess::terminate()
{
    if (m_pid <= 0)
        return;
    if (!m_exitCode) {
        ::kill(-m_pid, SIGTERM);
        if (!waitForExit(10s)) {
            ::kill(-m_pid, SIGKILL);
            waitForExit(10s);
        }
    }
    // Helpers left behind (re-parented to this process) go too.
    for (const ProcessInfo& info : LiveEngineProcesses())
        ::kill(info.pid, SIGKILL);
    // Waits until the killed helpers are really gone, so the next run does not find them.
    WaitUntil([] { return LiveEngineProcesses().empty(); }, 10s);
    // The bus goes last, so the client does not lose it while shutting down.
    m_bus.reset();
}

// A renderer: forked by a zygote, so it keeps the zygote's command line (or, once the engine has
// set its title, reads --type=renderer), under a zygote, and starts nothing itself. (In the
// sandbox the first zygote is its namespace's init, and the zygote that forks the renderers is its
// child.)
std::vector<pid_t> ClientProcess::renderers() const
{
    // Parents and children are looked up in this one snapshot, so the answers fit each other.
    const std::vector<ProcessInfo> processes = tree();
    const auto isZygote = [](const ProcessInfo& process) {
        return process.commandLine.find("--type=zygote") != std::string::npos;
    };
    const auto hasChildren = [&](const ProcessInfo& process) {
        return std::any_of(processes.begin(), processes.end(), [&](const ProcessInfo& child) {
            return child.parent == process.pid && child.state != 'Z';
        });
    };
    std::vector<pid_t> found;
    for (const ProcessInfo& process : processes) {
        if (process.state == 'Z')
            continue;
        // Say the client starts zygote 20, which starts zygote 21, which forks 22. 20 is out
        // because its parent is no zygote, 21 because it has a child, and 22 is the renderer.
        const bool forkedRenderer = isZygote(process) && !hasChildren(process)
            && std::any_of(processes.begin(), processes.end(), [&](const ProcessInfo& parent) {
                   return parent.pid == process.parent && isZygote(parent);
               });
        if (process.commandLine.find("--type=renderer") != std::string::npos || forkedRenderer)
            found.push_back(process.pid);
    }
    return found;
}

// The first renderer in tree order, or 0 when there is none. Check for 0 before signalling it:
// kill with pid 0 reaches the caller's own process group.
pid_t ClientProcess::renderer() const
{
    const std::vector<pid_t> found = renderers();
    return found.empty() ? 0 : found.front();
}

} // namespace e2e
