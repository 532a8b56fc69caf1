// Which downloads are opened, how many a page outside the service may start, and how often the
// client opens programs.
#include "policies/download_origin.h"
#include "site/failover.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadOrigin, OnlyTheServicesPagesOwnDownloadsAreOpened)
{
    // Hosts come from the ring itself, so the cases hold when its list changes.
    const std::string primary = FailoverRing::Host(0);
    const std::string service = "http://" + primary;
    // The last host with another scheme, to show that any place in the ring counts and that http
    // and https are treated alike.
    const std::string backup = "https://" + std::string(FailoverRing::Host(FailoverRing::kHosts - 1));
    struct Case {
        std::string page;
        std::string download;
        bool opened;
    };
    // Both addresses must have a service host. The host is compared whole, without its port and
    // whatever the scheme's case: a longer name that begins with a service host fails, and so does
    // one where the service host stands before an @, which makes it user information. For a blob
    // address the host is that of the origin inside it.
    const Case cases[] = {
        { service + "/regsaas?trade=1", service + "/export?id=1", true },
        { service + "/regsaas", backup + "/files/report.pdf", true }, // another service host
        { service + "/regsaas", "blob:" + service + "/4f1c", true }, // made by the page itself
        { "HTTP://" + primary + ":8080/", service + "/x", true },
        // A page of any other host, whatever the file's address.
        { "http://evil.example/", service + "/export?id=1", false },
        { "http://evil.example/", "http://evil.example/a.docx", false },
        { "http://" + primary + ".evil.example/", service + "/x", false },
        { "http://" + primary + "@evil.example/", service + "/x", false },
        // A service page's link to another host, or a redirect that ended there.
        { service + "/regsaas", "http://cdn.example/a.pdf", false },
        { service + "/regsaas", "blob:http://evil.example/4f1c", false },
        // Addresses without a host, and a page the engine could not name.
        { service + "/regsaas", "data:application/pdf;base64,JVBERi0=", false },
        { "about:blank", service + "/x", false },
        { "", service + "/x", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page + " -> " + c.download);
        EXPECT_EQ(IsServiceDownload(c.page, c.download), c.opened);
    }
}

// Walks the gate state by state. GateDownload keeps no state itself; it returns the next state for
// its caller to store.
TEST(DownloadOrigin, APageOutsideTheServiceGetsOneDownloadThenOneQuestion)
{
    struct Step {
        DownloadGate state;
        DownloadVerdict verdict;
        bool ask;
        DownloadGate next;
    };
    // The second download moves the gate to Asking and is the only step that asks. Further ones
    // are held without a new question until AnswerGate settles it.
    const Step steps[] = {
        { DownloadGate::NoneYet, DownloadVerdict::Save, false, DownloadGate::OneSaved },
        { DownloadGate::OneSaved, DownloadVerdict::Hold, true, DownloadGate::Asking },
        { DownloadGate::Asking, DownloadVerdict::Hold, false, DownloadGate::Asking }, // one question only
        { DownloadGate::Allowed, DownloadVerdict::Save, false, DownloadGate::Allowed },
        { DownloadGate::Blocked, DownloadVerdict::Refuse, false, DownloadGate::Blocked },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.state));
        const DownloadGateStep step = GateDownload(s.state);
        EXPECT_EQ(step.verdict, s.verdict);
        EXPECT_EQ(step.ask, s.ask);
        EXPECT_EQ(step.next, s.next);
    }
    // An answer takes effect only in Asking, where it leads to Allowed or Blocked.
    EXPECT_EQ(AnswerGate(DownloadGate::Asking, true), DownloadGate::Allowed);
    EXPECT_EQ(AnswerGate(DownloadGate::Asking, false), DownloadGate::Blocked);
    // A late or second answer changes nothing.
    for (DownloadGate state : { DownloadGate::NoneYet, DownloadGate::OneSaved, DownloadGate::Allowed, DownloadGate::Blocked })
        for (bool allow : { true, false })
            EXPECT_EQ(AnswerGate(state, allow), state);
}

TEST(DownloadOrigin, OpensComeAtMostOneASecondAndFiveAMinute)
{
    struct Case {
        const char* name;
        // Times are handed in, so a minute passes without waiting.
        std::vector<int64_t> tries; // ms
        std::vector<OpenTurn> turns;
    };
    const OpenTurn O = OpenTurn::Open, W = OpenTurn::Wait, K = OpenTurn::Keep;
    // The minute slides with each try. With opens at 0 to 4000, a try at 59999 still counts five,
    // while at 60000 the first has dropped out. At 60500 the five are 1000 to 4000 and 60000, so
    // the answer is Keep, though the one-second rule would say Wait: the minute limit goes first.
    // Waiting tries are not recorded either, or the open at 1000 would fail for the try at 999.
    const Case cases[] = {
        { "one a second", { 0, 1000, 2000 }, { O, O, O } },
        { "a second one within the second waits", { 0, 999, 1000 }, { O, W, O } },
        { "the sixth in a minute is kept", { 0, 1000, 2000, 3000, 4000, 5000, 59999 }, { O, O, O, O, O, K, K } },
        { "a minute after each, one more", { 0, 1000, 2000, 3000, 4000, 60000, 60500, 61000 }, { O, O, O, O, O, O, K, O } },
        { "kept ones count for nothing", { 0, 1000, 2000, 3000, 4000, 5000, 6000, 60000 }, { O, O, O, O, O, K, K, O } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new history for each row, since opens from one would count against the next.
        OpenHistory history;
        // Fatal, because the loop indexes turns by the position in tries.
        ASSERT_EQ(c.tries.size(), c.turns.size());
        for (size_t i = 0; i < c.tries.size(); ++i)
            EXPECT_EQ(history.TryOpen(c.tries[i]), c.turns[i]) << "at " << c.tries[i];
    }
}

} // namespace
