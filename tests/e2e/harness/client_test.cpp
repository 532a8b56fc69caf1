/*
 * Builds the surroundings of one end-to-end test, starts the client in them and ends it
 * afterwards. SetUp makes the temporary folder first, because the home, the installation, the
 * opener stub and the client's log all lie below it. clientOptions reads these members and copies
 * clientEnvironment, so a variable added after startClient does not reach that client.
 */
#include "client_test.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace e2e {

void ClientTest::SetUp()
{
    temp = std::make_unique<TempDir>();
    ASSERT_FALSE(temp->path().empty());
    display = std::make_unique<XDisplay>();
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    api = std::make_unique<LoopbackServer>();
    ASSERT_NE(api->port(), 0);
    home = temp->makeDir("home", 0700);
    install = std::make_unique<Installation>(temp->path() + "/install");
    ASSERT_TRUE(PathExists(install->exePath()));
    ASSERT_TRUE(install->writeConfig(kTrade));
    opener = std::make_unique<OpenerStub>(temp->path() + "/bin");
    // Comes last, since the switch of user hands over the home, the installation and the opener's
    // folder made above. Only the exact value 1 counts.
    const char* unprivileged = std::getenv("QUELMARSAAS_E2E_UNPRIVILEGED");
    if (unprivileged && std::string(unprivileged) == "1")
        runAsUnprivilegedUser();
}

void ClientTest::runAsUnprivilegedUser()
{
    // Set before the hand-overs below, which return at once while it is false.
    m_unprivileged = true;
    m_uid = ::getuid();
    m_gid = ::getgid();
    // Only root can give files away; for another user, or without a nobody account, the ids stay
    // the test's own.
    if (::geteuid() == 0) {
        if (const passwd* nobody = ::getpwnam("nobody")) {
            m_uid = nobody->pw_uid;
            m_gid = nobody->pw_gid;
        }
    }
    ::chmod(temp->path().c_str(), 0755);
    // The folders ClientProcess::start would make as the test's user.
    for (const char* sub : { ".config", ".cache", ".local/share", "runtime" })
        std::filesystem::create_directories(home + "/" + sub);
    giveToClientUser(home);
    giveToClientUser(install->folder());
    giveToClientUser(opener->folder());
}

void ClientTest::giveToClientUser(const std::string& path) const
{
    if (!m_unprivileged || ::geteuid() != 0)
        return;
    std::error_code error;
    // lchown changes a link itself, so a file outside the folder that a link points to keeps its
    // owner.
    bool given = ::lchown(path.c_str(), m_uid, m_gid) == 0;
    // The call stands before "&& given" so that each entry is still tried after one has failed.
    // For a plain file the loop has no entries and the first lchown decides.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
        given = ::lchown(entry.path().c_str(), m_uid, m_gid) == 0 && given;
    EXPECT_TRUE(given) << path;
}

void ClientTest::TearDown()
{
    if (HasFailure() && temp) {
        display->screenshot(temp->path() + "/failure.png");
        temp->keep();
        std::cerr << "kept " << temp->path() << " (client.log, failure.png)\n";
    }
    // After the screenshot, so that the client's windows can still be in it.
    client.terminate();
}

bool ClientTest::startClient(const std::vector<std::string>& extraArguments, const HostRules* rules)
{
    // The client is started only once the display takes a connection, so a start on a server
    // that is not up is not the client's fault.
    WaitUntil([this] { return display->acceptsConnections(); }, 10s, 50ms);
    return client.start(clientOptions(extraArguments, rules));
}

ClientProcess::Options ClientTest::clientOptions(const std::vector<std::string>& extraArguments,
                                                 const HostRules* rules) const
{
    ClientProcess::Options options;
    options.executable = install->exePath();
    // Rules passed in replace the default mapping as a whole; they are not added to it.
    options.arguments.push_back((rules ? *rules : ServiceHostRules(api->port())).switchText());
    options.arguments.insert(options.arguments.end(), extraArguments.begin(), extraArguments.end());
    options.display = display->name();
    options.home = home;
    options.pathPrefix = opener->folder();
    options.logFile = temp->path() + "/client.log";
    options.environment = clientEnvironment;
    if (m_unprivileged && m_uid != ::getuid()) {
        options.workingDirectory = install->folder();
        options.user = testbus::UserIds { m_uid, m_gid };
    }
    return options;
}

std::optional<int> ClientTest::quitClient(const std::string& mainWindowTitle, std::chrono::milliseconds timeout)
{
    const std::string window = display->waitForWindow(mainWindowTitle, 10s);
    if (window.empty() || !display->requestClose(window))
        return std::nullopt;
    const std::string question = display->waitForWindow(kExitQuestionTitle, 20s);
    if (question.empty() || !display->key(question, "Return"))
        return std::nullopt;
    // The timeout covers only this last wait: with the default 60 s the whole call can take about
    // 90 s (10 + 20 + 60).
    return client.waitForExit(timeout);
}

std::string ClientTest::clientLog() const
{
    return ReadFile(temp->path() + "/client.log");
}

void AccessibleClientTest::SetUp()
{
    ClientTest::SetUp();
    ASSERT_TRUE(bus.started()) << bus.startError();
    for (const auto& variable : bus.clientEnvironment())
        clientEnvironment.push_back(variable);
}

} // namespace e2e
