// Keys on the real engine: F12 (the engine's developer-tools key) opens nothing, and the page
// goes on taking keys.
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST_F(ClientTest, F12OpensNothingAndThePageKeepsTakingKeys)
{
    api->page(kStartPath, "<html><head><title>Keys</title></head><body style='height:100vh'>keys<script>"
                          "addEventListener('keydown', e => fetch('/key?k=' + encodeURIComponent(e.key)));"
                          "addEventListener('mousedown', () => fetch('/clicked'));"
                          "addEventListener('load', () => fetch('/loaded'));</script></body></html>");
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s)) << clientLog();
    const std::string main = display->waitForWindow("^Keys$");
    ASSERT_FALSE(main.empty());
    const auto windowsBefore = display->findWindows(".");

    // Into the page: a click gives it the focus (the loading overlay may still lie over it for a
    // moment, so clicks go on until the page reports one), then F12 and a plain key.
    ASSERT_TRUE(WaitUntil(
        [&] {
            display->click(main, 700, 450);
            return api->waitForRequest([](const RecordedRequest& r) { return r.path == "/clicked"; }, 500ms);
        },
        20s));
    ASSERT_TRUE(display->key(main, "F12"));
    ASSERT_TRUE(display->key(main, "a"));
    EXPECT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.target == "/key?k=a"; }))
        << [&] { std::string s; for (auto& r : api->requests()) s += r.target + " "; return s; }();
    EXPECT_EQ(display->findWindows("."), windowsBefore);
    EXPECT_TRUE(client.running());
}

} // namespace
} // namespace e2e
