// A service page rings for an order without waiting for a click, also after the client loaded it
// again by itself; a page of any other site still needs the user's click before it plays.
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

namespace e2e {
namespace {

constexpr const char* kOtherHost = "other.example";

// A tenth of a second of a 440 Hz square wave: 8 kHz, 8-bit mono PCM.
std::string RingWav()
{
    const uint32_t samples = 800;
    std::string data;
    for (uint32_t i = 0; i < samples; ++i)
        data.push_back(static_cast<char>((i / 9) % 2 ? 0xb0 : 0x50));
    const auto u32 = [](uint32_t v) {
        return std::string { char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff) };
    };
    const auto u16 = [](uint16_t v) { return std::string { char(v & 0xff), char((v >> 8) & 0xff) }; };
    return "RIFF" + u32(36 + samples) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(8000) + u16(1)
        + u16(8) + "data" + u32(samples) + data;
}

// The page's timer plays the sound and reports how play() ended, with the page's host.
std::string RingPage(const std::string& more = std::string())
{
    return "<html><head><title>Ring</title></head><body>ring<script>"
           "setTimeout(() => new Audio('/ring.wav').play()"
           ".then(() => fetch('/played?ok=1&host=' + location.hostname))"
           ".catch(e => fetch('/played?ok=0&error=' + e.name + '&host=' + location.hostname)), 300);"
        + more + "</script></body></html>";
}

TEST_F(ClientTest, AServicePageRingsWithoutAClickAlsoAfterAReloadAndAnotherSiteDoesNot)
{
    PageCue leave(*api, "/leave");
    api->respond("/ring.wav", 200, RingWav(), "audio/wav");
    api->page(kStartPath, RingPage(leave.script("location.href = 'http://" + std::string(kOtherHost) + "/other';")));
    api->page("/other", RingPage());
    const auto played = [&](size_t count, RecordedRequest* last) {
        if (!WaitUntil([&] { return api->requestsFor("/played").size() >= count; }, 60s))
            return false;
        *last = api->requestsFor("/played").back();
        return true;
    };
    HostRules rules = ServiceHostRules(api->port());
    rules.map(kOtherHost, api->port());
    ASSERT_TRUE(startClient({}, &rules));

    RecordedRequest report;
    ASSERT_TRUE(played(1, &report)) << clientLog();
    EXPECT_EQ(report.query, "ok=1&host=api.quelmarsaas.example");

    // The renderer dies; the page the client loads again rings as well.
    pid_t renderer = 0;
    ASSERT_TRUE(WaitUntil([&] { return (renderer = client.renderer()) != 0; }, 30s));
    ASSERT_EQ(::kill(renderer, SIGKILL), 0);
    ASSERT_TRUE(played(2, &report)) << clientLog();
    EXPECT_EQ(report.query, "ok=1&host=api.quelmarsaas.example");

    // Another site, reached without a click: its sound waits for one.
    leave.give();
    ASSERT_TRUE(played(3, &report)) << clientLog();
    EXPECT_EQ(report.query, "ok=0&error=NotAllowedError&host=other.example");
}

} // namespace
} // namespace e2e
