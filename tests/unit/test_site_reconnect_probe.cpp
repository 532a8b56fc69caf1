/*
 * Checks how a lost host is probed: how long to wait between probes, which load errors start the
 * waiting, and which host and port the probe connects to. Each test passes literal values to a
 * free function and compares the result, so nothing here opens a connection or waits for a timer.
 * The tests share no state and can run in any order.
 */
#include "site/reconnect_probe.h"
#include "site/service_scope.h"

#include <gtest/gtest.h>

namespace {

TEST(ReconnectProbe, WaitsDoubleFromTwoSecondsToAMinute)
{
    // The wait is 2000 ms doubled once per finished probe, capped at 60000: four probes give 2000
    // * 16 = 32000, and five would give 64000, so the cap applies. The 1000 row keeps a large
    // count from overflowing the doubling, and -3 counts as no probes yet.
    const struct {
        int probesDone;
        int delayMs;
    } cases[] = { { 0, 2000 }, { 1, 4000 }, { 2, 8000 }, { 3, 16000 }, { 4, 32000 },
                  { 5, 60000 }, { 6, 60000 }, { 1000, 60000 }, { -3, 2000 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probesDone);
        EXPECT_EQ(ReconnectProbeDelayMs(c.probesDone), c.delayMs);
    }
}

TEST(ReconnectProbe, OnlyFailuresToReachTheHostCount)
{
    // These loops have no trace, so the code is streamed into the message to tell which one
    // failed. In the second list, 404 and 500 come from a host that did answer.
    for (int code : { -7, -21, -100, -101, -102, -103, -104, -105, -106, -109, -118, -130, -137, -324 })
        EXPECT_TRUE(IsNetworkLoadError(code)) << code;
    // Aborted, blocked, unsafe port, a certificate, an address the engine refuses, HTTP statuses.
    for (int code : { 0, -3, -20, -27, -312, -202, -300, -310, 404, 500 })
        EXPECT_FALSE(IsNetworkLoadError(code)) << code;
}

TEST(ReconnectProbe, ConnectsWhereTheEngineWould)
{
    // An address matching several MAP rules takes the first: api.example also matches "*", yet
    // goes to port 4100. EXCLUDE wins wherever it stands, so localhost keeps its own host although
    // "MAP *" comes earlier.
    const std::string testRules = "MAP api.example 127.0.0.1:4100, MAP files.example 127.0.0.1:4200, "
                                  "MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost";
    // A route holds the host rules first and the proxy setting second; nullopt means there is
    // nothing to connect to. With a proxy, the probe goes to the proxy itself, and the rules
    // neither block nor remap it: "MAP * ~NOTFOUND" leaves proxy.lan:3128 as it is. A socks5 proxy
    // without a port gets 1080. A bad port in the address falls back to the scheme's default,
    // while a bad proxy port gives no target.
    const struct {
        const char* name;
        std::string url;
        EngineRoute route;
        std::optional<ProbeTarget> expected;
    } cases[] = {
        { "plain http", "http://api.example/a?b", {}, ProbeTarget { "api.example", 80 } },
        { "https default port", "https://API.Example./x", {}, ProbeTarget { "api.example", 443 } },
        { "explicit port", "http://user:pw@api.example:8080/x", {}, ProbeTarget { "api.example", 8080 } },
        { "IPv6 literal", "http://[::1]:81/", {}, ProbeTarget { "::1", 81 } },
        { "mapped to loopback", "http://files.example/report", { testRules, {} }, ProbeTarget { "127.0.0.1", 4200 } },
        { "the first map wins", "http://api.example:9/", { testRules, {} }, ProbeTarget { "127.0.0.1", 4100 } },
        { "unresolvable by the rules", "http://other.example/", { testRules, {} }, std::nullopt },
        { "excluded keeps the host", "http://localhost:5000/", { testRules, {} }, ProbeTarget { "localhost", 5000 } },
        { "wildcard map keeps the port", "http://a.b.example:81/", { "map *.example 10.0.0.1", {} },
          ProbeTarget { "10.0.0.1", 81 } },
        { "pattern with the port", "http://h.example:81/", { "MAP h.example:81 127.0.0.2:90", {} },
          ProbeTarget { "127.0.0.2", 90 } },
        { "malformed rules are skipped", "http://h.example/", { "MAP, garbage, MAP h.example", {} },
          ProbeTarget { "h.example", 80 } },
        { "proxy for all schemes", "https://h.example/", { testRules, "proxy.lan:3128" },
          ProbeTarget { "proxy.lan", 3128 } },
        { "proxy by scheme", "http://h.example/", { {}, "https=p1:1;http=socks5://p2" }, ProbeTarget { "p2", 1080 } },
        { "no proxy for this scheme", "https://h.example/", { {}, "http=p1:1" }, ProbeTarget { "h.example", 443 } },
        { "direct", "http://h.example/", { {}, "direct://" }, ProbeTarget { "h.example", 80 } },
        { "bad proxy port", "http://h.example/", { {}, "p1:99999" }, std::nullopt },
        { "blob takes its origin", "blob:http://api.example/uuid", {}, ProbeTarget { "api.example", 80 } },
        { "not a network address", "data:text/html,x", {}, std::nullopt },
        { "file", "file:///tmp/x", {}, std::nullopt },
        { "ftp is not loaded again", "ftp://h.example/", {}, std::nullopt },
        { "empty", "", {}, std::nullopt },
        { "port out of range", "http://h.example:70000/", {}, ProbeTarget { "h.example", 80 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ProbeTarget> target = ReconnectProbeTarget(c.url, c.route);
        // This must be an ASSERT: if only the target had a value, the comparisons below would
        // dereference an empty expected.
        ASSERT_EQ(target.has_value(), c.expected.has_value());
        if (target) {
            EXPECT_EQ(target->host, c.expected->host);
            EXPECT_EQ(target->port, c.expected->port);
        }
    }
}

// A port of -1 covers both a missing port and an unreadable one such as "abc"; the scheme's
// default is not filled in at this level. The host keeps its IPv6 brackets here, whereas a probe
// target has them removed.
TEST(ReconnectProbe, AuthorityOfAnAddress)
{
    EXPECT_EQ(AuthorityOf("https://a.example:8443/x").port, 8443);
    EXPECT_EQ(AuthorityOf("https://a.example/x").port, -1);
    EXPECT_EQ(AuthorityOf("http://[::1]:81/").host, "[::1]");
    EXPECT_EQ(AuthorityOf("http://h:abc/").port, -1);
    EXPECT_EQ(AuthorityOf("mailto:a@b").host, "");
}

} // namespace
