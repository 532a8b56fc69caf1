#include "client_test.h"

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
}

void ClientTest::TearDown()
{
    if (HasFailure() && temp) {
        display->screenshot(temp->path() + "/failure.png");
        temp->keep();
        std::cerr << "kept " << temp->path() << " (client.log, failure.png)\n";
    }
    client.terminate();
}

bool ClientTest::startClient(const std::vector<std::string>& extraArguments, const HostRules* rules)
{
    return client.start(clientOptions(extraArguments, rules));
}

ClientProcess::Options ClientTest::clientOptions(const std::vector<std::string>& extraArguments,
                                                 const HostRules* rules) const
{
    ClientProcess::Options options;
    options.executable = install->exePath();
    options.arguments.push_back((rules ? *rules : ServiceHostRules(api->port())).switchText());
    options.arguments.insert(options.arguments.end(), extraArguments.begin(), extraArguments.end());
    options.display = display->name();
    options.home = home;
    options.pathPrefix = opener->folder();
    options.logFile = temp->path() + "/client.log";
    options.environment = clientEnvironment;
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
    return client.waitForExit(timeout);
}

std::string ClientTest::clientLog() const
{
    return ReadFile(temp->path() + "/client.log");
}

} // namespace e2e
