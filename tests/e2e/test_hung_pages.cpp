// Pages that stop answering, on the real engine: a frame of another site that loops for ever, or
// whose renderer dies, leaves the service page around it running.
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>

namespace e2e {
namespace {

constexpr const char* kForeignHost = "evil.test";

std::string TreeText(const ClientProcess& client)
{
    std::string text;
    for (const ProcessInfo& process : client.tree())
        text += std::to_string(process.pid) + " " + process.state + " " + process.commandLine.substr(0, 200) + "\n";
    return text;
}

// How many heartbeats reached the server after the moment.
size_t BeatsAfter(const LoopbackServer& server, std::chrono::steady_clock::time_point moment)
{
    const std::vector<RecordedRequest> beats = server.requestsFor("/beat");
    return size_t(std::count_if(beats.begin(), beats.end(),
                                [&](const RecordedRequest& r) { return r.receivedAt > moment; }));
}

// CPU time the process has used, in clock ticks; 0 when it cannot be read.
long long CpuTicks(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string field;
    long long ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14)
            ticks += std::atoll(field.c_str());
    }
    return ticks;
}

// A service page that beats to its server and embeds a frame of another site.
constexpr const char* kServicePage = "<html><head><title>Service</title></head><body>service"
                                     "<script>setInterval(() => fetch('/beat'), 200);</script>"
                                     "<iframe src='http://evil.test/frame'></iframe></body></html>";

class HungPages : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        rules = ServiceHostRules(api->port());
        rules.map(kForeignHost, api->port());
    }
    HostRules rules;
};

// The frame says it starts looping once its word has come back, so the server has seen it by then.
TEST_F(HungPages, AForeignFrameThatLoopsOrDiesLeavesTheServicePageBeating)
{
    api->page(kStartPath, kServicePage);
    api->respond("/beat", 204, "");
    api->respond("/looping", 204, "");
    api->page("/frame", "<html><body>frame<script>fetch('/looping').then(() => { for (;;) {} });</script></body></html>");
    ASSERT_TRUE(startClient({}, &rules));

    RecordedRequest looping;
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/looping"; }, 60s, &looping))
        << clientLog();
    EXPECT_TRUE(WaitUntil([&] { return BeatsAfter(*api, looping.receivedAt) >= 10; }, 30s))
        << "beats after the loop began: " << BeatsAfter(*api, looping.receivedAt) << "\n" << TreeText(client);
    // The frame runs in a renderer of its own: the busiest one.
    const std::vector<pid_t> renderers = client.renderers();
    ASSERT_GE(renderers.size(), 2u) << TreeText(client);
    const pid_t frameRenderer = *std::max_element(renderers.begin(), renderers.end(), [](pid_t a, pid_t b) {
        return CpuTicks(a) < CpuTicks(b);
    });

    // Its end is the frame's alone: the service page is not loaded again and beats on.
    const size_t starts = api->requestsFor(kStartPath).size();
    ASSERT_EQ(::kill(frameRenderer, SIGKILL), 0);
    const auto killedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([&] { return BeatsAfter(*api, killedAt) >= 15; }, 30s)) << TreeText(client);
    EXPECT_EQ(api->requestsFor(kStartPath).size(), starts) << clientLog();
    EXPECT_EQ(quitClient("^Service$"), 0);
}

} // namespace
} // namespace e2e
