// Host failover on the real engine: refused connections move the main frame along the ring of
// the failed host, path and query kept, until five load errors have been used up; HTTP error
// statuses are no load errors at all.
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <map>

namespace e2e {
namespace {

const std::string kDomain = ".quelmarsaas.example";

std::string Host(const std::string& name)
{
    return name + kDomain;
}

// Every service host to the live server except those listed, which go to their own port.
HostRules RulesWith(int livePort, const std::map<std::string, int>& overrides)
{
    HostRules rules = ServiceHostRules(livePort);
    for (auto& [host, port] : rules.mappings) {
        const auto it = overrides.find(host);
        if (it != overrides.end())
            port = it->second;
    }
    for (const auto& [host, port] : overrides) {
        if (host.find(kDomain) == std::string::npos)
            rules.map(host, port);
    }
    return rules;
}

bool Arrived(const LoopbackServer& server, const std::string& host, const std::string& target,
             std::chrono::milliseconds timeout)
{
    return server.waitForRequest([&](const RecordedRequest& r) { return r.host == host && r.target == target; },
                                 timeout);
}

TEST_F(ClientTest, FailedLoadsWalkTheRingAndWrapBackToThePrimary)
{
    const int refused = UnusedLoopbackPort();
    // The start page only comes from api1; it sends the browser on to www1, and www1..www3 refuse
    // too, so the page arrives on www only after three switches and the wrap.
    api->handle(kStartPath, [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "http://www1.quelmarsaas.example/p?x=1&y=%E4%B8%AD");
    });
    api->page("/p", "<html><head><title>Arrived</title></head><body>arrived</body></html>");
    const HostRules rules = RulesWith(api->port(), { { Host("api"), refused },
                                                     { Host("www1"), refused },
                                                     { Host("www2"), refused },
                                                     { Host("www3"), refused } });
    ASSERT_TRUE(startClient({}, &rules));

    ASSERT_TRUE(Arrived(*api, Host("www"), "/p?x=1&y=%E4%B8%AD", 60s)) << clientLog();
    const auto starts = api->requestsFor(kStartPath);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts.front().host, Host("api1"));
    EXPECT_EQ(starts.front().query, kStartQuery);
    EXPECT_EQ(api->requestsFor("/p").size(), 1u);
    EXPECT_FALSE(display->waitForWindow("^Arrived$", 10s).empty());
}

TEST_F(ClientTest, APopupsFailedLoadGoesToTheBackupInThePopupAndTheMainPageKeepsItsWork)
{
    // The main page holds the user's unsaved entry, opens a report on a refused host and keeps
    // telling the server what its field holds.
    api->page(kStartPath, "<html><head><title>Main</title></head><body><input id=\"entry\"><script>"
                          "addEventListener('load', () => {"
                          "  const entry = document.getElementById('entry');"
                          "  entry.value = 'unsaved-7';"
                          "  window.open('http://www1.quelmarsaas.example/report?id=7');"
                          "  setInterval(() => fetch('/entry?v=' + entry.value), 200);"
                          "});</script></body></html>");
    api->page("/report", "<html><head><title>Report</title></head><body>report</body></html>");
    const HostRules rules = RulesWith(api->port(), { { Host("www1"), UnusedLoopbackPort() } });
    ASSERT_TRUE(startClient({}, &rules));

    ASSERT_TRUE(Arrived(*api, Host("www2"), "/report?id=7", 60s)) << clientLog();
    EXPECT_FALSE(display->waitForWindow("^Report$", 20s).empty()) << "the report shows in the pop-up";
    // The main page is still the one the user works in, its field as it was.
    const size_t before = api->requestsFor("/entry").size();
    EXPECT_TRUE(WaitUntil([&] { return api->requestsFor("/entry").size() >= before + 3; }, 20s));
    for (const RecordedRequest& request : api->requestsFor("/entry"))
        EXPECT_EQ(request.query, "v=unsaved-7");
    EXPECT_FALSE(display->waitForWindow("^Main$", 5s).empty());
    EXPECT_EQ(api->requestsFor(kStartPath).size(), 1u);
    EXPECT_EQ(api->requestsFor("/report").size(), 1u);
}

// The page opens pop-ups one after another and goes on once each has its page (the opener can
// no longer read a pop-up's document then): two HTTP error pages on ring hosts, a number of
// refused hosts outside the rings, and last a refused ring host. Every pop-up's failed load
// counts, and a switch moves the pop-up whose load failed.
std::string chainPage(int refusedOthers)
{
    return "<html><head><title>Chain</title></head><body>chain<script>"
           "const settled = w => new Promise(done => { const t = setInterval(() => {"
           "  try { w.document; } catch (e) { clearInterval(t); done(); } }, 50); });"
           "const open = url => settled(window.open(url));"
           "addEventListener('load', async () => {"
           "  await open('http://static.quelmarsaas.example/missing');"
           "  await open('http://file.quelmarsaas.example/broken');"
           "  for (let i = 1; i <= " + std::to_string(refusedOthers) + "; ++i)"
           "    await open('http://o' + i + '.other.example/x');"
           "  await fetch('/ready');"
           "  await open('http://www1.quelmarsaas.example/six?x=1');"
           "  fetch('/probe');"
           "});</script></body></html>";
}

// The parameter is the number of refused hosts outside the rings before the refused ring host:
// with four, the ring host's failure is the fifth and still switches; with five it is the sixth.
class FailoverLimit : public ClientTest, public ::testing::WithParamInterface<int> { };

TEST_P(FailoverLimit, FiveLoadErrorsUseUpTheSwitchesAndHttpErrorsCountForNothing)
{
    // Long enough for a switch: the row with four shows one arriving within it.
    constexpr auto kSwitchBound = 15s;
    const int refusedOthers = GetParam();
    const bool switches = refusedOthers + 1 <= 5;
    api->page(kStartPath, chainPage(refusedOthers));
    api->respond("/missing", 404, "<html><body>missing</body></html>");
    api->respond("/broken", 500, "<html><body>broken</body></html>");
    api->page("/six", "<html><head><title>Switched</title></head><body>switched</body></html>");
    const int refused = UnusedLoopbackPort();
    std::map<std::string, int> overrides { { Host("www1"), refused } };
    for (int i = 1; i <= refusedOthers; ++i)
        overrides["o" + std::to_string(i) + ".other.example"] = refused;
    const HostRules rules = RulesWith(api->port(), overrides);
    ASSERT_TRUE(startClient({}, &rules));

    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/ready"; }, 60s)) << clientLog();
    if (switches) {
        EXPECT_TRUE(Arrived(*api, Host("www2"), "/six?x=1", kSwitchBound));
    } else {
        ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/probe"; }, 30s));
        EXPECT_FALSE(Arrived(*api, Host("www2"), "/six?x=1", kSwitchBound));
    }
    // The error pages stayed where they were: nothing asked static1 or file1.
    const auto missing = api->requestsFor("/missing");
    const auto broken = api->requestsFor("/broken");
    ASSERT_EQ(missing.size(), 1u);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(missing.front().host, Host("static"));
    EXPECT_EQ(broken.front().host, Host("file"));
    EXPECT_TRUE(client.running());
}

INSTANTIATE_TEST_SUITE_P(RefusedOthers, FailoverLimit, ::testing::Values(4, 5));

} // namespace
} // namespace e2e
