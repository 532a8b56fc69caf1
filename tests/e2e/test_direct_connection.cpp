// The client connects directly whatever proxy the environment names: with every proxy variable
// pointing at a port nothing listens on, the service's pages still load from its hosts.
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST_F(ClientTest, ProxyVariablesAtADeadPortDoNotStopTheLoad)
{
    const std::string deadProxy = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort());
    for (const char* name : { "http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY" })
        clientEnvironment.emplace_back(name, deadProxy);
    clientEnvironment.emplace_back("no_proxy", "");
    clientEnvironment.emplace_back("NO_PROXY", "");
    api->page(kStartPath, "<html><head><title>Direct</title></head><body>"
                          "<script>addEventListener('load', () => fetch('/loaded'));</script></body></html>");
    ASSERT_TRUE(startClient());

    RecordedRequest start;
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s, &start))
        << clientLog();
    EXPECT_EQ(start.host, "api.quelmarsaas.example");
    // The first try went through: no failed load moved the client to a backup host.
    for (const RecordedRequest& request : api->requests())
        EXPECT_EQ(request.host, "api.quelmarsaas.example") << request.target;
    EXPECT_FALSE(display->waitForWindow("^Direct$").empty());
}

} // namespace
} // namespace e2e
