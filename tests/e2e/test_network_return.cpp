// A page that failed for want of the network comes back by itself once its host takes
// connections again: the client only connects to the host to look (no request reaches any
// server for it, and the failover's count is left alone), then loads the page again once.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace e2e {
namespace {

constexpr const char* kFilesHost = "files.outside-test.example";

std::string LinkPage(const std::string& title, const std::string& href)
{
    return "<html><head><title>" + title + "</title></head><body style='margin:0'>"
           "<a href='" + href + "' style='display:block;height:100vh'>" + title + "</a><script>"
           + kHoverReport + "</script></body></html>";
}

// The note "网络恢复后将自动重新载入" in its light blue along the top of the page.
bool NoteShown(const XDisplay& display, const std::string& window)
{
    const auto image = GrabWindow(display.name(), window);
    return image && image->shareOf({ 232, 240, 254 }, { 0, 0, image->width, 50 }) > 0.2;
}

TEST_F(ClientTest, APageThatLostItsHostComesBackByItselfWithoutUsingTheFailover)
{
    const std::vector<std::string> hosts = ServiceHosts();
    const int refused = UnusedLoopbackPort();
    LoopbackServer files;
    ASSERT_GT(files.port(), 0);

    // Three switches go before the outage: the primary API host refuses, its backup sends the
    // browser on to ring 2's backup 1, which refuses, and so does backup 2. One switch is left
    // after the outage's own failure; any look that counted as a load error would use it up.
    api->handle(kStartPath, [&](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "http://" + hosts[5] + "/start");
    });
    api->page("/start", LinkPage("Start", std::string("http://") + kFilesHost + "/report"));
    files.page("/report", LinkPage("Report", "http://" + hosts[8] + "/after"));
    api->page("/after", "<html><head><title>After</title></head><body>after</body></html>");
    HostRules rules = ServiceHostRules(api->port());
    for (auto& [host, port] : rules.mappings) {
        if (host == hosts[0] || host == hosts[5] || host == hosts[6] || host == hosts[8])
            port = refused;
    }
    rules.map(kFilesHost, files.port());
    ASSERT_TRUE(startClient({}, &rules));
    const std::string window = display->waitForWindow("^Start$", 60s);
    ASSERT_FALSE(window.empty()) << clientLog();
    ASSERT_TRUE(api->waitForRequest([&](const RecordedRequest& r) { return r.host == hosts[7]; }, 5s));

    // The host goes away with every connection to it; the user clicks through to it.
    ASSERT_TRUE(PointAt(*display, window, 700, 450, *api));
    files.stop();
    api->clearRequests();
    ASSERT_TRUE(display->click(window, 700, 450));
    ASSERT_TRUE(WaitUntil([&] { return NoteShown(*display, window); }, 30s, 300ms))
        << "no word on the error page that it comes back";
    const auto failedAt = std::chrono::steady_clock::now();

    // Back after ten seconds on the same port: the page is back with no action of the user's.
    std::this_thread::sleep_until(failedAt + 10s);
    ASSERT_TRUE(files.restart());
    const auto backAt = std::chrono::steady_clock::now();
    ASSERT_FALSE(display->waitForWindow("^Report$", 15s).empty()) << clientLog();
    const auto reloadedIn = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - backAt);
    std::printf("[ measured ] the page was back %lld ms after its host\n", static_cast<long long>(reloadedIn.count()));
    EXPECT_TRUE(WaitUntil([&] { return !NoteShown(*display, window); }, 10s, 300ms));

    // The looks reached no server: the reloaded page is the only page request, and no other host
    // was asked for anything meanwhile.
    std::vector<std::string> pageRequests;
    for (const RecordedRequest& r : files.requests()) {
        EXPECT_EQ(r.host, kFilesHost);
        if (r.path != "/hover" && r.path != "/favicon.ico")
            pageRequests.push_back(r.target);
    }
    EXPECT_EQ(pageRequests, std::vector<std::string> { "/report" });
    for (const RecordedRequest& r : api->requests())
        EXPECT_EQ(r.path, "/hover") << r.host << r.target;

    // The failover still has its last switch: a ring host that refuses moves on to its backup.
    ASSERT_TRUE(ClickPage(*display, window, 700, 450, files));
    EXPECT_TRUE(api->waitForRequest(
        [&](const RecordedRequest& r) { return r.host == hosts[9] && r.path == "/after"; }, 30s))
        << clientLog();
}

} // namespace
} // namespace e2e
