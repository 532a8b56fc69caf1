// A browser's keys on the real engine: a key the page leaves reloads, goes back and forward, zooms
// along the settings menu's steps and prints; the same key taken by the page (preventDefault) does
// nothing. What counts is what the server sees (requests, their cache headers, the address) and what
// the page reports (its device pixel ratio).
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace e2e {
namespace {

constexpr const char* kTitle = "^Keys$";
constexpr const char* kSecondPath = "/second";
constexpr const char* kPrintDialog = "^(Print|打印)$";

// Both pages: each key and Ctrl+wheel reported with the device pixel ratio of the moment (and
// taken when the server says so, all but Ctrl+F, which opens the find bar), the ratio also reported
// on load and whenever it changes; a click on the start page opens the second.
std::string KeysPage(bool take)
{
    return std::string("<html><head><title>Keys</title></head><body style='height:100vh;margin:0'>keys<script>"
                       "const take = ")
        + (take ? "true" : "false")
        + ";"
          "const report = p => fetch(p, { cache: 'no-store' });"
          "addEventListener('keydown', e => {"
          "  if (take && !(e.ctrlKey && e.key === 'f')) e.preventDefault();"
          "  report('/key?k=' + encodeURIComponent(e.key) + '&dpr=' + devicePixelRatio); });"
          "addEventListener('wheel', e => { if (take && e.ctrlKey) e.preventDefault(); if (e.ctrlKey) report('/wheel'); },"
          "  { passive: false });"
          "addEventListener('mousedown', () => report('/down'));"
          // A click moves the start page on, so its history entry counts as the user's.
          "addEventListener('click', () => { if (location.pathname !== '/second') location.href = '/second'; });"
          "let reported = 0;"
          "setInterval(() => { if (devicePixelRatio !== reported) { reported = devicePixelRatio;"
          "  report('/dpr?v=' + reported + '&p=' + location.pathname); } }, 100);"
        + kHoverReport + "</script></body></html>";
}

enum class Effect {
    Reload, // one request more for the page, as a reload sends it
    ReloadIgnoringCache, // one request more, marked to bypass every cache
    Back, // the start page is asked for again
    Forward, // the second page is asked for again
    Zoom, // the page's device pixel ratio becomes `ratio`
    WheelUp, // Ctrl+wheel: the ratio becomes `ratio`
    WheelDown,
    Print, // the print dialog opens
};

struct KeyCase {
    const char* keys; // xdotool's names
    Effect effect;
    double ratio;
};

// In this order, from the second page with the start page behind it in the history.
const KeyCase kCases[] = {
    { "alt+Left", Effect::Back, 1.0 },
    { "alt+Right", Effect::Forward, 1.0 },
    { "F5", Effect::Reload, 1.0 },
    { "ctrl+r", Effect::Reload, 1.0 },
    { "ctrl+shift+r", Effect::ReloadIgnoringCache, 1.0 },
    { "ctrl+F5", Effect::ReloadIgnoringCache, 1.0 },
    { "ctrl+plus", Effect::Zoom, 1.1 },
    { "ctrl+equal", Effect::Zoom, 1.25 },
    { "ctrl+minus", Effect::Zoom, 1.1 },
    { "ctrl+0", Effect::Zoom, 1.0 },
    { "ctrl+minus", Effect::Zoom, 0.9 },
    { "ctrl+0", Effect::Zoom, 1.0 },
    { "", Effect::WheelUp, 1.1 },
    { "", Effect::WheelDown, 1.0 },
    { "ctrl+p", Effect::Print, 1.0 },
};

bool IsRatio(const RecordedRequest& request, double ratio)
{
    return request.path == "/dpr" && request.query.rfind("v=", 0) == 0
        && std::fabs(std::atof(request.query.c_str() + 2) - ratio) < 0.01;
}

class BrowserKeys : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_TRUE(display->startWindowManager());
        const auto serve = [this](const httplib::Request&, httplib::Response& response) {
            // Never from a cache: going back must ask the server again.
            response.set_header("Cache-Control", "no-store");
            response.set_content(KeysPage(take), "text/html; charset=utf-8");
        };
        api->handle(kStartPath, serve);
        api->handle(kSecondPath, serve);
    }

    // Starts the client, moves the page to the second page and gives it the keyboard.
    void startOnSecondPage()
    {
        ASSERT_TRUE(startClient());
        main = display->waitForWindow(kTitle, 60s);
        ASSERT_FALSE(main.empty()) << clientLog();
        const auto onSecond = [](const RecordedRequest& r) {
            return r.path == "/dpr" && r.query.find("p=/second") != std::string::npos;
        };
        ASSERT_TRUE(PointAt(*display, main, 700, 450, *api));
        ASSERT_TRUE(WaitUntil(
            [&] {
                display->click(main, 700, 450);
                return api->waitForRequest(onSecond, 2s);
            },
            60s, 0ms))
            << clientLog();
    }

    bool turnWheel(bool up) const
    {
        return display->run({ "xdotool", "keydown", "ctrl", "click", up ? "4" : "5", "keyup", "ctrl" }).exitCode == 0;
    }

    bool press(const KeyCase& c) const
    {
        if (c.effect == Effect::WheelUp || c.effect == Effect::WheelDown)
            return turnWheel(c.effect == Effect::WheelUp);
        return display->key(main, c.keys);
    }

    std::atomic<bool> take { false };
    std::string main;
};

TEST_F(BrowserKeys, KeysThePageLeavesActAsInABrowser)
{
    ASSERT_NO_FATAL_FAILURE(startOnSecondPage());
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.keys[0] ? c.keys : (c.effect == Effect::WheelUp ? "ctrl+wheel up" : "ctrl+wheel down"));
        api->clearRequests();
        const auto arrivedAgain = [&](const char* path, const std::function<bool(const RecordedRequest&)>& also) {
            return api->waitForRequest([&](const RecordedRequest& r) { return r.path == path && also(r); }, 30s);
        };
        const auto any = [](const RecordedRequest&) { return true; };
        ASSERT_TRUE(press(c));
        const auto seen = [&] {
            std::string targets;
            for (const RecordedRequest& r : api->requests())
                targets += r.target + "\n";
            return targets;
        };
        switch (c.effect) {
        case Effect::Back:
            EXPECT_TRUE(arrivedAgain(kStartPath, any)) << seen();
            break;
        case Effect::Forward:
            EXPECT_TRUE(arrivedAgain(kSecondPath, any));
            break;
        case Effect::Reload:
            // A plain reload revalidates; it does not bypass the cache.
            EXPECT_TRUE(arrivedAgain(kSecondPath, [](const RecordedRequest& r) {
                return r.header("Cache-Control") != "no-cache" && r.header("Pragma") != "no-cache";
            }));
            break;
        case Effect::ReloadIgnoringCache:
            EXPECT_TRUE(arrivedAgain(kSecondPath, [](const RecordedRequest& r) {
                return r.header("Cache-Control") == "no-cache" || r.header("Pragma") == "no-cache";
            }));
            break;
        case Effect::Zoom:
        case Effect::WheelUp:
        case Effect::WheelDown:
            EXPECT_TRUE(api->waitForRequest([&](const RecordedRequest& r) { return IsRatio(r, c.ratio); }, 20s));
            break;
        case Effect::Print: {
            const std::string dialog = display->waitForWindow(kPrintDialog, 30s);
            ASSERT_FALSE(dialog.empty()) << clientLog();
            ASSERT_TRUE(display->key(dialog, "Escape"));
            EXPECT_TRUE(display->waitForNoWindow(kPrintDialog, 20s));
            break;
        }
        }
        if (c.effect == Effect::Back || c.effect == Effect::Forward || c.effect == Effect::Reload
            || c.effect == Effect::ReloadIgnoringCache) {
            // The page is there again (it reports its ratio on load), and asked for once only.
            ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/dpr"; }, 30s));
            EXPECT_EQ(api->requestsFor(kStartPath).size() + api->requestsFor(kSecondPath).size(), 1u);
        }
    }
    EXPECT_TRUE(client.running());
}

TEST_F(BrowserKeys, KeysThePageTakesDoNothing)
{
    take = true;
    // The find bar is read as a screen reader reads it.
    AccessibilityBus bus;
    ASSERT_TRUE(bus.started()) << bus.startError();
    for (const auto& variable : bus.clientEnvironment())
        clientEnvironment.push_back(variable);
    const auto findBarShown = [&] { return bus.shows("push button", { "下一个" }); };
    ASSERT_NO_FATAL_FAILURE(startOnSecondPage());
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.keys[0] ? c.keys : (c.effect == Effect::WheelUp ? "ctrl+wheel up" : "ctrl+wheel down"));
        api->clearRequests();
        ASSERT_TRUE(press(c));
        // The page had the key (or the wheel)...
        const bool wheel = c.effect == Effect::WheelUp || c.effect == Effect::WheelDown;
        ASSERT_TRUE(api->waitForRequest(
            [&](const RecordedRequest& r) { return r.path == (wheel ? "/wheel" : "/key"); }, 20s));
        // ...and nothing followed: no load, no zoom, no dialog.
        const auto followed = [&] {
            return !api->requestsFor(kStartPath).empty() || !api->requestsFor(kSecondPath).empty()
                || !api->requestsFor("/dpr").empty() || !display->findWindows(kPrintDialog).empty();
        };
        if (wheel) {
            // After Ctrl+wheel the client looks for a zoom of the engine's own, a look every few
            // milliseconds for a second, and nothing marks the end of that look: it is waited out.
            EXPECT_FALSE(WaitUntil(followed, 2s));
            continue;
        }
        // Ctrl+F, which the page leaves, opens the find bar. The client carries the keys the page
        // left in the order the page had them, and a key of this one's would have been carried
        // before: once the bar is there, its load, zoom or dialog has been started. With the bar
        // closed, a key the page takes reports the ratio the page has by then.
        ASSERT_TRUE(display->key(main, "ctrl+f"));
        ASSERT_TRUE(WaitUntil(findBarShown, 20s, 300ms)) << "no find bar\n" << clientLog();
        ASSERT_TRUE(display->key(main, "Escape"));
        ASSERT_TRUE(WaitUntil([&] { return !findBarShown(); }, 20s, 300ms)) << "the find bar stayed";
        ASSERT_TRUE(display->key(main, "x"));
        const auto isX = [](const RecordedRequest& r) { return r.path == "/key" && r.query.rfind("k=x&", 0) == 0; };
        ASSERT_TRUE(api->waitForRequest(isX, 20s)) << clientLog();
        const std::vector<RecordedRequest> seen = api->requests();
        EXPECT_EQ(std::find_if(seen.begin(), seen.end(), isX)->query, "k=x&dpr=1");
        EXPECT_FALSE(followed());
    }
    EXPECT_TRUE(client.running());
}

} // namespace
} // namespace e2e
