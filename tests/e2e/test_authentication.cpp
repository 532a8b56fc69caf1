// A server or a proxy that asks who the user is (401, 407) on the real engine: the client's login
// box asks once without holding the engine, what the user types reaches the server when the load
// is tried again, and a cancel shows the server's own answer. No empty login is ever sent for the user, and no question counts as a failed load. The
// box names the asker as it is reached, and many pages asking at once bring one box at a time.
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace e2e {
namespace {

constexpr const char* kLoginBoxTitle = "^需要登录$";
// "alice:s3cret" in Basic.
constexpr const char* kAliceLogin = "Basic YWxpY2U6czNjcmV0";

// A script for the server's answer: the document beats ("/beat?doc=<its own number>") four times
// a second, so a test tells the document that showed the answer from one that came after it.
constexpr const char* kBeatingAnswer = "<script>const doc = Math.random();"
                                       "setInterval(() => fetch('/beat?doc=' + doc).catch(() => {}), 250);</script>";

// Answers with the page once the header carries Alice's login, else with the question, whose
// answer carries answerScript.
LoopbackServer::Handler Guarded(const std::string& header, int status, const std::string& challengeHeader,
                                const std::string& realm = "Quelmarsaas", const std::string& answerScript = "")
{
    return [=](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value(header.c_str()) == kAliceLogin) {
            response.set_content("<html><head><title>Welcome</title></head><body>signed in</body></html>",
                                 "text/html; charset=utf-8");
            return;
        }
        response.status = status;
        response.set_header(challengeHeader.c_str(), "Basic realm=\"" + realm + "\"");
        response.set_content("<html><head><title>Denied</title></head><body>the server's own answer" + answerScript
                                 + "</body></html>",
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

    // The beats of the first document that beat (kBeatingAnswer); a proxy sees whole addresses.
    static size_t beatsOfTheFirstAnswer(const LoopbackServer& server)
    {
        const std::string beat = "/beat?doc=";
        std::string first;
        size_t count = 0;
        for (const RecordedRequest& request : server.requests()) {
            const size_t at = request.target.find(beat);
            if (at == std::string::npos)
                continue;
            const std::string doc = request.target.substr(at + beat.size());
            if (first.empty())
                first = doc;
            count += doc == first ? 1 : 0;
        }
        return count;
    }

    // Ends a check that a cancel leaves the server's answer: a failover, or the load tried again,
    // would replace the document that showed it (and bring the box back with the question). That
    // document beats on after the box has gone: its beats are the page's own, ordered after the
    // client's answer to the cancel.
    void expectTheAnswerStays(const LoopbackServer& server)
    {
        ASSERT_TRUE(display->waitForNoWindow(kLoginBoxTitle, 10s)) << "the box stays, or came back\n" << clientLog();
        const size_t beats = beatsOfTheFirstAnswer(server);
        EXPECT_TRUE(WaitUntil([&] { return beatsOfTheFirstAnswer(server) >= beats + 3; }, 30s))
            << "the answer's document beats no more\n" << clientLog();
        EXPECT_TRUE(display->findWindows(kLoginBoxTitle).empty());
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
    // The first load shows the server's answer; the load tried again carries the login when asked.
    EXPECT_EQ(withoutAndWith(*api, "Authorization"), std::make_pair(2, 1));
    for (const RecordedRequest& request : api->requestsFor(kStartPath)) {
        const std::string login = request.header("Authorization");
        EXPECT_TRUE(login.empty() || login == kAliceLogin) << login;
    }
    expectOnlyPrimary(*api);
}

TEST_F(Authentication, CancelShowsTheServersOwnAnswerAndSwitchesNoHost)
{
    api->handle(kStartPath, Guarded("Authorization", 401, "WWW-Authenticate", "Quelmarsaas", kBeatingAnswer));
    ASSERT_TRUE(startClient());
    const std::string box = display->waitForWindow(kLoginBoxTitle, 60s);
    ASSERT_FALSE(box.empty()) << clientLog();
    ASSERT_TRUE(display->key(box, "Escape"));
    ASSERT_FALSE(display->waitForWindow("^Denied$", 30s).empty()) << clientLog();
    // A failover would come at once; nothing more comes, and the box does not return.
    ASSERT_NO_FATAL_FAILURE(expectTheAnswerStays(*api));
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

TEST_F(Authentication, WhileTheBoxIsUpThePageRunsAndItsNextRequestCarriesTheLoginOnceRight)
{
    // The page beats, and asks for a guarded resource every second.
    api->page(kStartPath, "<html><head><title>Asking</title></head><body><script>"
                          "setInterval(() => fetch('/beat'), 250);"
                          "setInterval(() => fetch('/guarded').then(r => fetch('/status?s=' + r.status)), 1000);"
                          "</script></body></html>");
    api->handle("/guarded", Guarded("Authorization", 401, "WWW-Authenticate"));
    ASSERT_TRUE(startClient());
    std::string box = display->waitForWindow(kLoginBoxTitle, 60s);
    ASSERT_FALSE(box.empty()) << clientLog();
    const size_t beats = api->requestsFor("/beat").size();
    EXPECT_TRUE(WaitUntil([&] { return api->requestsFor("/beat").size() > beats + 4; }, 20s))
        << "the page stands still while the box is up";
    EXPECT_EQ(display->findWindows(kLoginBoxTitle).size(), 1u) << "the page's asking again brings no second box";

    // A login the server turns down is tried once, then the box asks again.
    ASSERT_TRUE(display->focus(box));
    ASSERT_EQ(display->run({ "xdotool", "type", "--delay", "40", "alice" }).exitCode, 0);
    ASSERT_TRUE(display->key(box, "Tab"));
    ASSERT_EQ(display->run({ "xdotool", "type", "--delay", "40", "wrong" }).exitCode, 0);
    ASSERT_TRUE(display->key(box, "Return"));
    ASSERT_TRUE(display->waitForNoWindow(kLoginBoxTitle, 10s));
    box = display->waitForWindow(kLoginBoxTitle, 30s);
    ASSERT_FALSE(box.empty()) << clientLog();
    const auto withLogin = [&] {
        size_t count = 0;
        for (const RecordedRequest& request : api->requestsFor("/guarded"))
            count += request.header("Authorization").empty() ? 0 : 1;
        return count;
    };
    EXPECT_EQ(withLogin(), 1u);

    ASSERT_NO_FATAL_FAILURE(logIn(box));
    EXPECT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.target == "/status?s=200"; }, 30s))
        << clientLog();
    EXPECT_TRUE(display->findWindows(kLoginBoxTitle).empty());
    for (const RecordedRequest& request : api->requestsFor("/guarded")) {
        const std::string login = request.header("Authorization");
        EXPECT_TRUE(login.empty() || login == kAliceLogin || login == "Basic YWxpY2U6d3Jvbmc=") << login;
    }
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
    EXPECT_EQ(withoutAndWith(proxy, "Proxy-Authorization"), std::make_pair(2, 1));
    expectOnlyPrimary(proxy);
    EXPECT_TRUE(api->requests().empty());
}

TEST_F(Authentication, CancellingAProxysQuestionShowsItsAnswerAndSwitchesNoHost)
{
    LoopbackServer proxy;
    ASSERT_NE(proxy.port(), 0);
    // Its answer's beats ask it too, and are turned down with the page's question.
    proxy.setFallback(Guarded("Proxy-Authorization", 407, "Proxy-Authenticate", "Quelmarsaas", kBeatingAnswer));
    ASSERT_TRUE(startClient({ "--proxy-server=http://127.0.0.1:" + std::to_string(proxy.port()) }));
    const std::string box = display->waitForWindow(kLoginBoxTitle, 60s);
    ASSERT_FALSE(box.empty()) << clientLog();
    ASSERT_TRUE(display->key(box, "Escape"));
    ASSERT_TRUE(display->waitForNoWindow(kLoginBoxTitle, 10s));
    EXPECT_FALSE(display->waitForWindow("^Denied$", 20s).empty()) << clientLog();
    ASSERT_NO_FATAL_FAILURE(expectTheAnswerStays(proxy));
    EXPECT_EQ(withoutAndWith(proxy, "Proxy-Authorization"), std::make_pair(1, 0));
    expectOnlyPrimary(proxy);
    EXPECT_TRUE(client.running());
}

TEST_F(Authentication, TheBoxNamesALookAlikeHostAsItIsReachedAndNotTheServersWords)
{
    AccessibilityBus bus;
    ASSERT_TRUE(bus.started()) << bus.startError();
    for (const auto& variable : bus.clientEnvironment())
        clientEnvironment.push_back(variable);
    // A host that decodes to a look-alike of a famous name, whose realm claims to be the service.
    const std::string lookAlike = "xn--80ak6aa92e.com";
    api->handle(kStartPath, [lookAlike](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("http://" + lookAlike + "/login");
    });
    api->handle("/login", Guarded("Authorization", 401, "WWW-Authenticate", "api.quelmarsaas.example 官方登录"));
    const HostRules rules = ServiceHostRules(api->port()).map(lookAlike, api->port());
    ASSERT_TRUE(startClient({}, &rules));
    const std::string box = display->waitForWindow(kLoginBoxTitle, 60s);
    ASSERT_FALSE(box.empty()) << clientLog();

    const std::vector<std::string> expected = { "服务器 http://xn--80ak6aa92e.com 要求登录。", "外部网站",
                                                "此连接不安全，密码将以明文发送" };
    std::vector<std::string> labels;
    const bool found = WaitUntil(
        [&] {
            labels = bus.names("label");
            return std::all_of(expected.begin(), expected.end(), [&](const std::string& line) {
                return std::find(labels.begin(), labels.end(), line) != labels.end();
            });
        },
        30s, 500ms);
    std::string listed;
    for (const std::string& label : labels)
        listed += "[" + label + "] ";
    EXPECT_TRUE(found) << listed;
    for (const std::string& label : labels) {
        EXPECT_EQ(label.find("官方登录"), std::string::npos) << label;
        EXPECT_EQ(label.find("apple"), std::string::npos) << label;
        EXPECT_EQ(label.find("аррӏе"), std::string::npos) << label;
    }
}

TEST_F(Authentication, PopupsAimedAtALoginBringOneBoxAtATimeAndTheMainWindowStillCloses)
{
    api->page(kStartPath, "<html><head><title>Opener</title></head><body><script>"
                          "addEventListener('load', () => setTimeout(() => { let opened = 0;"
                          "  for (let i = 0; i < 30; ++i) if (window.open('/guarded?n=' + i, '_blank', 'width=300,height=200')) ++opened;"
                          "  fetch('/opened?n=' + opened);"
                          "}, 300));</script></body></html>");
    api->handle("/guarded", Guarded("Authorization", 401, "WWW-Authenticate"));
    ASSERT_TRUE(startClient());
    std::string box = display->waitForWindow(kLoginBoxTitle, 60s);
    ASSERT_FALSE(box.empty()) << clientLog();
    // A pop-up shows the server's answer only once the client has taken its question, and a box
    // let through beside the first would have been opened then: once every pop-up shows it, every
    // question has been asked.
    RecordedRequest opened;
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/opened"; }, 30s, &opened))
        << clientLog();
    const size_t popups = std::stoul(opened.query.substr(opened.query.find('=') + 1));
    ASSERT_GT(popups, 1u);
    EXPECT_TRUE(WaitUntil([&] { return display->findWindows("^Denied$").size() == popups; }, 60s))
        << display->findWindows("^Denied$").size() << " of " << popups << " pop-ups show the answer";
    // Cancelled, a box makes way for the next page's, again alone: no question is left to come, and
    // a box beside the next would come with it.
    for (int turn = 0; turn < 3; ++turn) {
        SCOPED_TRACE(turn);
        EXPECT_EQ(display->findWindows(kLoginBoxTitle).size(), 1u);
        ASSERT_TRUE(display->key(box, "Escape"));
        std::string next;
        ASSERT_TRUE(WaitUntil([&] {
            const auto boxes = display->findWindows(kLoginBoxTitle);
            next = boxes.size() == 1 && boxes.front() != box ? boxes.front() : std::string();
            return !next.empty();
        }, 30s)) << clientLog();
        box = next;
    }

    // The main window's close reaches the question, and the boxes go.
    const std::string main = display->waitForWindow("^Opener$", 10s);
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(display->requestClose(main));
    const std::string question = display->waitForWindow(kExitQuestionTitle, 20s);
    ASSERT_FALSE(question.empty()) << clientLog();
    EXPECT_TRUE(display->waitForNoWindow(kLoginBoxTitle, 10s));
    ASSERT_TRUE(display->key(question, "Return"));
    const std::optional<int> code = client.waitForExit(60s);
    ASSERT_TRUE(code.has_value()) << clientLog();
    EXPECT_EQ(*code, 0);
    for (const RecordedRequest& request : api->requestsFor("/guarded"))
        EXPECT_EQ(request.header("Authorization"), "") << request.target;
}

} // namespace
} // namespace e2e
