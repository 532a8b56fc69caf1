// Load failures on the real engine, seen through the host failover: a refused connection is one
// load error (the client asks the next host of the ring for the same address), an HTTP error
// status is none.
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

constexpr const char* kApi = "api.quelmarsaas.example";
constexpr const char* kApi1 = "api1.quelmarsaas.example";
constexpr const char* kApi2 = "api2.quelmarsaas.example";

// After its load the page moves on by itself; once the server sees that, any failover the load
// caused has long been asked for.
std::string pageThatMovesOn(const std::string& title)
{
    return "<html><head><title>" + title + "</title></head><body>"
           "<script>addEventListener('load', () => setTimeout(() => location.href = '/next', 0));</script>"
           "</body></html>";
}

class EngineLoads : public ClientTest {
protected:
    std::vector<RecordedRequest> startRequests(const std::string& host) const
    {
        std::vector<RecordedRequest> matching;
        for (const RecordedRequest& r : api->requestsFor(kStartPath)) {
            if (r.host == host)
                matching.push_back(r);
        }
        return matching;
    }
};

TEST_F(EngineLoads, RefusedConnectionIsOneLoadErrorAndMovesToBackupHost)
{
    api->page(kStartPath, pageThatMovesOn("Backup"));
    api->page("/next", "<html><head><title>Next</title></head><body>next</body></html>");
    HostRules rules = ServiceHostRules(api->port());
    rules.mappings.front().second = UnusedLoopbackPort(); // the primary API host refuses
    ASSERT_TRUE(startClient({}, &rules));

    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/next"; }, 60s)) << clientLog();
    const auto backup = startRequests(kApi1);
    ASSERT_EQ(backup.size(), 1u);
    EXPECT_EQ(backup.front().query, kStartQuery);
    EXPECT_TRUE(startRequests(kApi2).empty());
    EXPECT_TRUE(startRequests(kApi).empty());
}

TEST_F(EngineLoads, HttpErrorStatusIsNoLoadError)
{
    for (const int status : { 404, 500 }) {
        SCOPED_TRACE(status);
        api->clearRequests();
        api->respond(kStartPath, status, pageThatMovesOn("Status page"));
        api->page("/next", "<html><head><title>Next</title></head><body>next</body></html>");
        ASSERT_TRUE(startClient());
        ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/next"; }, 60s)) << clientLog();
        EXPECT_EQ(startRequests(kApi).size(), 1u);
        EXPECT_TRUE(startRequests(kApi1).empty());
        client.terminate();
    }
}

} // namespace
} // namespace e2e
