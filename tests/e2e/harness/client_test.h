// The fixture of an end-to-end test: a display, a home, an installation folder with config.ini,
// the opener stub, and an HTTP server that all sixteen service hosts map to.
#pragma once

#include "accessibility_bus.h"
#include "client.h"
#include "loopback_server.h"
#include "temp_dir.h"
#include "x_display.h"

#include <gtest/gtest.h>

#include <memory>

namespace e2e {

// The start page's path and query for the trade code the fixture writes.
inline constexpr const char* kTrade = "E2E01";
inline constexpr const char* kStartPath = "/regsaas";
inline constexpr const char* kStartQuery = "fromplat=cef4_win32&trade=E2E01&autorefresh=1";
// The shell's question before leaving, and the caption of the main window before a page titles it.
inline constexpr const char* kExitQuestionTitle = "^确定$";

// Test thread only.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override; // ends the client; on failure keeps the folder and a screenshot

    // Starts the installed client with the host rules (default: every service host to api) and
    // the extra arguments.
    bool startClient(const std::vector<std::string>& extraArguments = {}, const HostRules* rules = nullptr);
    // What startClient starts, for a test that starts another client process of its own.
    ClientProcess::Options clientOptions(const std::vector<std::string>& extraArguments = {},
                                         const HostRules* rules = nullptr) const;
    // Closes the main window as its close button does and answers the exit question with Enter.
    // Returns the exit code, or nullopt when the client did not end in time.
    std::optional<int> quitClient(const std::string& mainWindowTitle, std::chrono::milliseconds timeout = 60s);
    // The client's output so far (Qt's and the engine's messages).
    std::string clientLog() const;
    // From here on the client runs as an unprivileged user: nobody when the test runs as root,
    // else the test's own user. The home, the installation (still a portable one: the client
    // keeps its folders beside the executable) and the opener's folder become that user's.
    // Set QUELMARSAAS_E2E_UNPRIVILEGED=1 to run every test this way.
    void runAsUnprivilegedUser();
    bool unprivileged() const { return m_unprivileged; }
    // Hands a path the test made (and all below it) to the user the client runs as.
    void giveToClientUser(const std::string& path) const;

    std::unique_ptr<TempDir> temp;
    std::unique_ptr<XDisplay> display;
    std::unique_ptr<LoopbackServer> api;
    std::unique_ptr<Installation> install;
    std::unique_ptr<OpenerStub> opener;
    ClientProcess client;
    std::string home;
    std::vector<std::pair<std::string, std::string>> clientEnvironment; // added to the client's environment

private:
    bool m_unprivileged = false;
    unsigned m_uid = 0;
    unsigned m_gid = 0;
};

// A client whose widgets a test reads from a session bus of its own, as a screen reader does.
// Test thread only.
class AccessibleClientTest : public ClientTest {
protected:
    void SetUp() override; // starts the bus and puts it in the client's environment

    AccessibilityBus bus;
};

} // namespace e2e
