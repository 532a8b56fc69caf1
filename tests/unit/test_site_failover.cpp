/*
 * Checks how a failed page address is moved to another service host and how often that may happen.
 * FailoverAddress swaps the host for the next in its ring of four and returns an empty text for an
 * address it does not recognise. CountLoadErrorAndPickAddress puts a limit on top, held in the
 * global LoadErrorCount, which the fixture resets around each test. HostOfURL and ReplaceFirst,
 * which work on plain text, are tested by themselves.
 */
#include "site/failover.h"

#include "service_hosts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <string>

namespace {

// Positions 0, 4, 8 and 12 are the primaries; the three after each are its backups.
std::string H(int index)
{
    return site::kServiceHosts[index];
}

std::string Upper(std::string s)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(Failover, EveryHostMovesToTheNextOfItsRing)
{
    // Backup 3 of each ring leads back to that ring's primary.
    constexpr int kNext[16] = {1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(FailoverAddress("http://" + H(i) + "/regsaas?trade=x&autorefresh=1"),
                  "http://" + H(kNext[i]) + "/regsaas?trade=x&autorefresh=1")
            << H(i);
    }
}

TEST(Failover, AddressCases)
{
    struct Case {
        const char* name;
        std::string failed;
        std::string expected;
    };
    // The host has to match exactly, case included, and right after the scheme. Only that place is
    // rewritten: with host 2 in both address and query, the first becomes host 3 and the query
    // keeps host 2.
    const Case cases[] = {
        {"https kept", "https://" + H(0) + "/a?b=c", "https://" + H(1) + "/a?b=c"},
        {"no '/' after the host", "http://" + H(3), "http://" + H(0)},
        {"no scheme", H(5) + "/x", H(6) + "/x"},
        {"http then https prefix", "http://https://" + H(8) + "/x", "http://https://" + H(9) + "/x"},
        {"same address in the query replaced only at the host", "http://" + H(2) + "/p?back=http://" + H(2) + "/q",
         "http://" + H(3) + "/p?back=http://" + H(2) + "/q"},
        {"address of another ring in the query", "http://" + H(15) + "/p?u=http://" + H(0) + "/",
         "http://" + H(12) + "/p?u=http://" + H(0) + "/"},
        {"port makes it another host", "http://" + H(0) + ":8080/x", ""},
        {"user info makes it another host", "http://user@" + H(0) + "/x", ""},
        {"upper-case host", "http://" + Upper(H(0)) + "/x", ""},
        {"upper-case scheme", "HTTP://" + H(0) + "/x", ""},
        {"other scheme", "ftp://" + H(0) + "/x", ""},
        {"'/' right after the scheme", "http:///" + H(0), ""},
        {"service host only in the query", "http://intranet.example/?h=" + H(0), ""},
        {"host that merely contains a service host", "http://x" + H(0) + "/", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailoverAddress(c.failed), c.expected) << c.name;
}

TEST(Failover, HostOfUrl)
{
    EXPECT_EQ(HostOfURL("http://a.example/b/c"), "a.example");
    EXPECT_EQ(HostOfURL("https://a.example:444/b"), "a.example:444");
    EXPECT_EQ(HostOfURL("http://a.example"), "a.example");
    // A slash directly after the scheme does not end the host, so the result is "/a" and not an
    // empty text.
    EXPECT_EQ(HostOfURL("http:///a"), "/a");
    EXPECT_EQ(HostOfURL("about:blank"), "about:blank");
    EXPECT_EQ(HostOfURL("https://http://a/"), "http:");
    EXPECT_EQ(HostOfURL(""), "");
}

TEST(Failover, ReplaceFirst)
{
    EXPECT_EQ(ReplaceFirst("a-b-a", "a", "c"), "c-b-a");
    EXPECT_EQ(ReplaceFirst("a-b-a", "A", "c"), "a-b-a");
    EXPECT_EQ(ReplaceFirst("a-b-a", "x", "c"), "a-b-a");
    // std::string finds an empty pattern at position 0, so without a special case "c" would be put
    // in front.
    EXPECT_EQ(ReplaceFirst("a-b-a", "", "c"), "a-b-a");
    EXPECT_EQ(ReplaceFirst("a-b-a", "a-b-a", ""), "");
}

// The count outlives a test, so it is cleared both before and after; leftovers would use up the
// next test's switches.
class LoadErrors : public ::testing::Test {
protected:
    void SetUp() override { LoadErrorCount = 0; }
    void TearDown() override { LoadErrorCount = 0; }
};

TEST_F(LoadErrors, FiveSwitchesThenNoMore)
{
    const std::string failed = "http://" + H(0) + "/regsaas";
    for (int n = 1; n <= kMaxLoadErrorSwitches; ++n) {
        const auto next = CountLoadErrorAndPickAddress(failed);
        ASSERT_TRUE(next.has_value()) << n;
        EXPECT_EQ(*next, "http://" + H(1) + "/regsaas");
        EXPECT_EQ(LoadErrorCount, n);
    }
    // Past the limit the answer is nullopt, but the errors are still counted: 5 switches and 2
    // refusals make 7.
    EXPECT_EQ(CountLoadErrorAndPickAddress(failed), std::nullopt);
    EXPECT_EQ(CountLoadErrorAndPickAddress(failed), std::nullopt);
    EXPECT_EQ(LoadErrorCount, 7);
}

TEST_F(LoadErrors, HostsOutsideTheRingsUseUpTheLimit)
{
    // An unknown host gives an empty text inside the optional, not nullopt, and still costs one of
    // the switches. The known host after the loop is therefore refused.
    for (int n = 1; n <= kMaxLoadErrorSwitches; ++n)
        EXPECT_EQ(CountLoadErrorAndPickAddress("http://elsewhere.example/"), std::optional<std::string>(""));
    EXPECT_EQ(CountLoadErrorAndPickAddress("http://" + H(4) + "/"), std::nullopt);
}

TEST_F(LoadErrors, CountNeverWraps)
{
    // Adding to INT_MAX is undefined for an int, and a wrapped, negative count would fall below
    // the limit and allow switches again.
    LoadErrorCount = INT_MAX;
    EXPECT_EQ(CountLoadErrorAndPickAddress("http://" + H(0) + "/"), std::nullopt);
    EXPECT_EQ(LoadErrorCount, INT_MAX);
}

} // namespace
