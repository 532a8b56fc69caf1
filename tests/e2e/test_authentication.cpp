// A server or a proxy that asks who the user is (401, 407) on the real engine: the client's login
// box asks once, what the user types reaches the server, and a cancel shows the server's own
// answer. No empty login is ever sent for the user, and no question counts as a failed load.
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

constexpr const char* kLoginBoxTitle = "^需要登录$";
// "alice:s3cret" in Basic.
constexpr const char* kAliceLogin = "Basic YWxpY2U6czNjcmV0";

// Answers with the page once the header carries Alice's login, else with the question.
LoopbackServer::Handler Guarded(const std::string& header, int status, const std::string& challengeHeader)
{
    return [=](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value(header.c_str()) == kAliceLogin) {
            response.set_content("<html><head><title>Welcome</title></head><body>signed in</body></html>",
                                 "text/html; charset=utf-8");
            return;
        }
        response.status = status;
        response.set_header(challengeHeader.c_str(), "Basic realm=\"Quelmarsaas\"");
        response.set_content("<html><head><title>Denied</title></head><body>the server's own answer</body></html>",
                             "text/html; charset=utf-8");
    };
}

class Authentication : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_TRUE(display->startWindowManager());
    }

    // Types into the box as a user does: the user name has the focus, Tab moves to the password.
    void logIn(const std::string& box)
    {
        ASSERT_TRUE(display->focus(box));
        ASSERT_EQ(display->run({ "xdotool", "type", "--delay", "40", "alice" }).exitCode, 0);
        ASSERT_TRUE(display->key(box, "Tab"));
        ASSERT_EQ(display->run({ "xdotool", "type", "--delay", "40", "s3cret" }).exitCode, 0);
        ASSERT_TRUE(display->key(box, "Return"));
    }

    // The start page's requests at a server, split by whether they carried the header.
    static std::pair<int, int> withoutAndWith(const LoopbackServer& server, const std::string& header)
    {
        std::pair<int, int> counts;
        for (const RecordedRequest& request : server.requests()) {
            if (request.target.find(kStartPath) == std::string::npos)
                continue;
            if (request.header(header).empty())
                ++counts.first;
            else
                ++counts.second;
        }
        return counts;
    }

    // Every request went to the primary host: nothing failed over.
    static void expectOnlyPrimary(const LoopbackServer& server)
    {
        for (const RecordedRequest& request : server.requests())
            EXPECT_EQ(request.host, "api.quelmarsaas.example") << request.target;
    }
};

TEST_F(Authentication, TheLoginTypedInTheBoxReachesTheServerOnce)
{
    api->handle(kStartPath, Guarded("Authorization", 401, "WWW-Authenticate"));
    ASSERT_TRUE(startClient());
    const std::string box = display->waitForWindow(kLoginBoxTitle, 60s);
    ASSERT_FALSE(box.empty()) << clientLog();
    ASSERT_NO_FATAL_FAILURE(logIn(box));
    ASSERT_FALSE(display->waitForWindow("^Welcome$", 30s).empty()) << clientLog();
    EXPECT_EQ(withoutAndWith(*api, "Authorization"), std::make_pair(1, 1));
    for (const RecordedRequest& request : api->requestsFor(kStartPath)) {
        const std::string login = request.header("Authorization");
        EXPECT_TRUE(login.empty() || login == kAliceLogin) << login;
    }
    expectOnlyPrimary(*api);
}

TEST_F(Authentication, CancelShowsTheServersOwnAnswerAndSwitchesNoHost)
{
    api->handle(kStartPath, Guarded("Authorization", 401, "WWW-Authenticate"));
    ASSERT_TRUE(startClient());
    const std::string box = display->waitForWindow(kLoginBoxTitle, 60s);
    ASSERT_FALSE(box.empty()) << clientLog();
    ASSERT_TRUE(display->key(box, "Escape"));
    ASSERT_FALSE(display->waitForWindow("^Denied$", 30s).empty()) << clientLog();
    // A failover would come at once; nothing more comes, and the box does not return.
    EXPECT_FALSE(WaitUntil([&] { return api->requestsFor(kStartPath).size() > 1 || !display->findWindows(kLoginBoxTitle).empty(); }, 5s));
    EXPECT_EQ(withoutAndWith(*api, "Authorization"), std::make_pair(1, 0));
    expectOnlyPrimary(*api);
    EXPECT_TRUE(client.running());
}

TEST_F(Authentication, AQuestionTurnedDownIsNotAskedAgainByThePagesScript)
{
    // The page asks for a guarded resource again and again: one box, then the page goes on.
    api->page(kStartPath, "<html><head><title>Asking</title></head><body><script>"
                          "addEventListener('load', async () => {"
                          "  for (let i = 0; i < 4; ++i) await fetch('/guarded?n=' + i).catch(() => {});"
                          "  fetch('/done');"
                          "});</script></body></html>");
    api->handle("/guarded", Guarded("Authorization", 401, "WWW-Authenticate"));
    ASSERT_TRUE(startClient());
    const std::string box = display->waitForWindow(kLoginBoxTitle, 60s);
    ASSERT_FALSE(box.empty()) << clientLog();
    ASSERT_TRUE(display->key(box, "Escape"));
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/done"; }, 20s))
        << "the page is still held by the box";
    EXPECT_TRUE(display->findWindows(kLoginBoxTitle).empty());
    EXPECT_EQ(api->requestsFor("/guarded").size(), 4u);
    for (const RecordedRequest& request : api->requestsFor("/guarded"))
        EXPECT_EQ(request.header("Authorization"), "") << request.target;
    expectOnlyPrimary(*api);
}

TEST_F(Authentication, AProxysQuestionIsAnsweredTheSameWay)
{
    // The proxy answers for every host itself: it asks for Alice's login first.
    LoopbackServer proxy;
    ASSERT_NE(proxy.port(), 0);
    proxy.setFallback(Guarded("Proxy-Authorization", 407, "Proxy-Authenticate"));
    ASSERT_TRUE(startClient({ "--proxy-server=http://127.0.0.1:" + std::to_string(proxy.port()) }));
    const std::string box = display->waitForWindow(kLoginBoxTitle, 60s);
    ASSERT_FALSE(box.empty()) << clientLog();
    ASSERT_NO_FATAL_FAILURE(logIn(box));
    ASSERT_FALSE(display->waitForWindow("^Welcome$", 30s).empty()) << clientLog();
    EXPECT_EQ(withoutAndWith(proxy, "Proxy-Authorization"), std::make_pair(1, 1));
    expectOnlyPrimary(proxy);
    EXPECT_TRUE(api->requests().empty());
}

TEST_F(Authentication, CancellingAProxysQuestionShowsItsAnswerAndSwitchesNoHost)
{
    LoopbackServer proxy;
    ASSERT_NE(proxy.port(), 0);
    proxy.setFallback(Guarded("Proxy-Authorization", 407, "Proxy-Authenticate"));
    ASSERT_TRUE(startClient({ "--proxy-server=http://127.0.0.1:" + std::to_string(proxy.port()) }));
    const std::string box = display->waitForWindow(kLoginBoxTitle, 60s);
    ASSERT_FALSE(box.empty()) << clientLog();
    ASSERT_TRUE(display->key(box, "Escape"));
    ASSERT_TRUE(display->waitForNoWindow(kLoginBoxTitle, 10s));
    EXPECT_FALSE(display->waitForWindow("^Denied$", 20s).empty()) << clientLog();
    EXPECT_FALSE(WaitUntil([&] { return withoutAndWith(proxy, "Proxy-Authorization").first > 1 || !display->findWindows(kLoginBoxTitle).empty(); }, 5s));
    EXPECT_EQ(withoutAndWith(proxy, "Proxy-Authorization"), std::make_pair(1, 0));
    expectOnlyPrimary(proxy);
    EXPECT_TRUE(client.running());
}

} // namespace
} // namespace e2e
