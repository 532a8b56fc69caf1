// The client on Wayland (weston, headless) beside the same client on X11: nothing in the
// client's own process sets up GL on either, and a second start hands over on both.
#include "client_test.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

// A headless weston with its socket in a private folder of its own. Test thread only.
class Weston {
public:
    explicit Weston(const std::string& runtime)
        : m_socket(runtime + "/wayland-e2e")
    {
        ::chmod(runtime.c_str(), 0700);
        std::vector<std::string> args { "/usr/bin/weston", "--backend=headless-backend.so", "--socket=wayland-e2e",
                                        "--width=1600", "--height=1000", "--idle-time=0" };
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::string runtimeVariable = "XDG_RUNTIME_DIR=" + runtime;
        char* envp[] = { runtimeVariable.data(), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = runtime + "/../weston.log";
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Weston()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status;
            if (!WaitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 10s)) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
            }
        }
    }
    // The socket's full path, which WAYLAND_DISPLAY may name; empty when weston did not come up.
    std::string waitForSocket() const
    {
        struct stat info {};
        return m_pid > 0 && WaitUntil([&] { return ::stat(m_socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode); }, 20s)
            ? m_socket
            : std::string();
    }

private:
    std::string m_socket;
    pid_t m_pid = -1;
};

// The libraries of Mesa's software GL a process has mapped, by file name.
std::vector<std::string> MappedGl(pid_t pid)
{
    std::vector<std::string> found;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        for (const char* library : { "swrast_dri.so", "libLLVM", "libEGL_mesa" }) {
            if (line.find(library) != std::string::npos
                && std::find(found.begin(), found.end(), library) == found.end())
                found.push_back(library);
        }
    }
    return found;
}

class Wayland : public ClientTest {
protected:
    bool waitForStartPage()
    {
        return api->waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 60s);
    }
};

TEST_F(Wayland, TheClientsProcessSetsUpNoGlOnWaylandOrX11AndHandsOverOnWayland)
{
    // X11 first, as a reference the Wayland run must match.
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(waitForStartPage()) << clientLog();
    EXPECT_EQ(MappedGl(client.pid()), std::vector<std::string> {}) << "on X11";
    client.terminate();
    api->clearRequests();

    Weston weston(temp->makeDir("weston-runtime", 0700));
    const std::string socket = weston.waitForSocket();
    ASSERT_FALSE(socket.empty()) << ReadFile(*temp / "weston.log");
    ClientProcess::Options options = clientOptions();
    options.display = "";
    options.environment.emplace_back("QT_QPA_PLATFORM", "wayland");
    options.environment.emplace_back("WAYLAND_DISPLAY", socket);
    ASSERT_TRUE(client.start(options));
    ASSERT_TRUE(waitForStartPage()) << clientLog();
    // The page is loaded, so the engine and its views are up: Qt's Wayland plugin set up no EGL.
    EXPECT_EQ(MappedGl(client.pid()), std::vector<std::string> {}) << "on Wayland";
    EXPECT_EQ(clientLog().find("client buffer integration"), std::string::npos) << clientLog();

    // A second start from a launcher with its activation token hands over and ends.
    ClientProcess later;
    options.environment.emplace_back("XDG_ACTIVATION_TOKEN", "e2e-token-1");
    ASSERT_TRUE(later.start(options));
    EXPECT_EQ(later.waitForExit(30s), 0);
    EXPECT_EQ(api->requestsFor(kStartPath).size(), 1u);
    EXPECT_TRUE(client.running()) << clientLog();
}

} // namespace
} // namespace e2e
