// What the client lays over a page on the real engine: the strip that names a host outside the
// service (drawn, and copied from the screen as the user sees it), and the find bar, whose finds
// the page shows by scrolling to each match, whose count a screen reader reads, and which gives
// the keyboard back on Esc.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace e2e {
namespace {

constexpr const char* kOtherHost = "other.example";
const Rgb kStripColour { 0xff, 0xf3, 0xcd };
const Rgb kPageColour { 0x20, 0x80, 0xc0 };

// A blue page that reports the pointer over it and moves on to `next` when clicked.
std::string ColouredPage(const std::string& title, const std::string& next)
{
    return "<html><head><title>" + title + "</title></head><body style='margin:0;height:100vh;background:#2080c0'>"
        "<script>" + kHoverReport + "addEventListener('mousedown', () => fetch('/down'));"
        + (next.empty() ? std::string() : "addEventListener('click', () => { location.href = '" + next + "'; });")
        + "addEventListener('load', () => fetch('/loaded?p=' + location.pathname));</script></body></html>";
}

class PageBars : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_TRUE(display->startWindowManager());
    }

    bool loaded(const std::string& path, const std::string& host) const
    {
        return api->waitForRequest(
            [&](const RecordedRequest& r) { return r.path == "/loaded" && r.query == "p=" + path && r.host == host; },
            60s);
    }

    // Clicks the page until it has moved on to the path.
    bool clickOnTo(const std::string& window, const std::string& path, const std::string& host) const
    {
        return PointAt(*display, window, 700, 450, *api)
            && WaitUntil(
                [&] {
                    display->click(window, 700, 450);
                    return api->waitForRequest([&](const RecordedRequest& r) {
                        return r.path == "/loaded" && r.query == "p=" + path && r.host == host;
                    },
                                               2s);
                },
                60s, 0ms);
    }

    // The share of the window's top band in the strip's colour.
    double stripShare(const std::string& window) const
    {
        const auto image = GrabWindow(display->name(), window);
        return image ? image->shareOf(kStripColour, { 0, 0, image->width, 16 }) : 0.0;
    }
};

TEST_F(PageBars, APageOnAnotherHostIsNamedAboveItAndTheStripGoesBackOnTheService)
{
    HostRules rules = ServiceHostRules(api->port());
    rules.map(kOtherHost, api->port());
    api->page(kStartPath, ColouredPage("Service", std::string("http://") + kOtherHost + "/outside"));
    api->page("/outside", ColouredPage("Outside", "http://www1.quelmarsaas.example/back"));
    api->page("/back", ColouredPage("Back", ""));
    ASSERT_TRUE(startClient({}, &rules));
    std::string main = display->waitForWindow("^Service$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    ASSERT_TRUE(loaded(kStartPath, "api.quelmarsaas.example"));
    EXPECT_LT(stripShare(main), 0.01) << "no strip on the service";

    ASSERT_TRUE(clickOnTo(main, "/outside", kOtherHost)) << clientLog();
    main = display->waitForWindow("^Outside$", 30s);
    ASSERT_FALSE(main.empty());
    // The caption is still the page's title; the strip sits above the page.
    ASSERT_TRUE(WaitUntil([&] { return stripShare(main) > 0.5; }, 20s));
    display->screenshot(temp->path() + "/strip.png");
    // What it says, as the user would copy it: drag across it, then Ctrl+C.
    std::string copied;
    const auto geometry = WindowGeometry(display->name(), main);
    ASSERT_TRUE(geometry.has_value());
    ASSERT_TRUE(WaitUntil(
        [&] {
            display->run({ "xdotool", "mousemove", "--window", main, "2", "10", "mousedown", "1", "mousemove", "--window",
                           main, std::to_string(geometry->width - 2), "10", "mouseup", "1" });
            copied = display->key(main, "ctrl+c") ? display->clipboardText(1s) : std::string();
            return copied == "外部网站: other.example";
        },
        20s, 200ms))
        << copied;

    ASSERT_TRUE(clickOnTo(main, "/back", "www1.quelmarsaas.example")) << clientLog();
    main = display->waitForWindow("^Back$", 30s);
    ASSERT_FALSE(main.empty());
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto image = GrabWindow(display->name(), main);
            return image && image->shareOf(kStripColour, { 0, 0, image->width, 16 }) < 0.01
                && image->shareOf(kPageColour, { 0, 0, image->width, 16 }) > 0.99;
        },
        20s));
}

// A pop-up on another host: named above its page, its keys its own (reload, print), and its window
// closes while its page's alert is open without taking anything with it.
TEST_F(PageBars, APopupOnAnotherHostIsNamedAndClosesWhileItsAlertIsOpen)
{
    HostRules rules = ServiceHostRules(api->port());
    rules.map(kOtherHost, api->port());
    api->page(kStartPath, "<html><head><title>Opener</title></head><body style='height:100vh'><script>" + std::string(kHoverReport)
                              + "addEventListener('click', () => window.open('http://other.example/pop', 'pop',"
                                " 'width=700,height=500'));</script></body></html>");
    api->page("/pop", "<html><head><title>Pop</title></head><body style='margin:0;height:100vh;background:#2080c0'>"
                      "<script>addEventListener('keydown', e => { if (e.key === 'a') alert('弹窗'); });"
                      "addEventListener('load', () => fetch('/loaded?p=/pop'));</script></body></html>");
    ASSERT_TRUE(startClient({}, &rules));
    const std::string main = display->waitForWindow("^Opener$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    ASSERT_TRUE(clickOnTo(main, "/pop", kOtherHost)) << clientLog();
    const std::string popup = display->waitForWindow("^Pop$", 30s);
    ASSERT_FALSE(popup.empty());
    EXPECT_TRUE(WaitUntil([&] { return stripShare(popup) > 0.5; }, 20s)) << "the pop-up's strip";
    EXPECT_LT(stripShare(main), 0.01);

    api->clearRequests();
    ASSERT_TRUE(display->key(popup, "F5"));
    EXPECT_TRUE(loaded("/pop", kOtherHost)) << "F5 reloads the pop-up";
    EXPECT_TRUE(api->requestsFor(kStartPath).empty()) << "and not the main page";

    // Ctrl+P prints the pop-up's own page: the print dialog comes up over it.
    ASSERT_TRUE(display->key(popup, "ctrl+p"));
    const std::string printDialog = display->waitForWindow("^(Print|打印)$", 30s);
    ASSERT_FALSE(printDialog.empty()) << clientLog();
    ASSERT_TRUE(display->key(printDialog, "Escape"));
    ASSERT_TRUE(display->waitForNoWindow("^(Print|打印)$", 20s));

    ASSERT_TRUE(display->key(popup, "a"));
    ASSERT_FALSE(display->waitForWindow("^other\\.example$", 30s).empty()) << clientLog();
    ASSERT_TRUE(display->requestClose(popup));
    EXPECT_TRUE(display->waitForNoWindow("^Pop$", 30s));
    EXPECT_TRUE(display->waitForNoWindow("^other\\.example$", 30s));
    EXPECT_TRUE(client.running());
    const std::optional<int> code = quitClient("^Opener$");
    ASSERT_TRUE(code.has_value()) << clientLog();
    EXPECT_EQ(*code, 0);
}

// "apple" three times, far apart: finding it scrolls the page to each in turn. A find starts from
// where the user last clicked, so the click that gives the page the keyboard lands above them all.
const std::string kFindPage
    = "<html><head><title>Find</title></head><body style='margin:0;padding-top:60px'>"
      "<p>apple one</p><p style='margin-top:3000px'>apple two</p><p style='margin-top:3000px'>apple three</p>"
      "<p style='margin-top:2000px'>end</p><script>"
      + std::string(kHoverReport)
      + "addEventListener('mousedown', () => fetch('/down'));"
        "addEventListener('keydown', e => fetch('/key?k=' + encodeURIComponent(e.key)));"
        "let y = 0; setInterval(() => { if (scrollY !== y) { y = scrollY; fetch('/scroll?y=' + Math.round(y)); } }, 100);"
        "addEventListener('load', () => fetch('/loaded'));</script></body></html>";

TEST_F(PageBars, FindBarFindsEachMatchInTurnAndEscGivesThePageTheKeyboard)
{
    api->page(kStartPath, kFindPage);
    // The bar's count is read as a screen reader reads it.
    AccessibilityBus bus;
    ASSERT_TRUE(bus.started()) << bus.startError();
    for (const auto& variable : bus.clientEnvironment())
        clientEnvironment.push_back(variable);
    ASSERT_TRUE(startClient());
    const std::string main = display->waitForWindow("^Find$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s));
    ASSERT_TRUE(PointAt(*display, main, 700, 20, *api));
    ASSERT_TRUE(WaitUntil(
        [&] {
            display->click(main, 700, 20);
            return api->waitForRequest([](const RecordedRequest& r) { return r.path == "/down"; }, 700ms);
        },
        30s, 0ms));

    ASSERT_TRUE(display->key(main, "ctrl+f"));
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.target == "/key?k=f"; }, 20s));
    api->clearRequests();
    ASSERT_TRUE(display->run({ "xdotool", "type", "--delay", "120", "apple" }).exitCode == 0);
    const auto countShown = [&](const std::string& count) {
        return WaitUntil([&] { return bus.shows("label", { count }); }, 30s, 500ms);
    };
    EXPECT_TRUE(countShown("1/3")) << "the first of the page's three matches";
    const auto scrolledTo = [&](int low, int high) {
        return api->waitForRequest(
            [&](const RecordedRequest& r) {
                if (r.path != "/scroll" || r.query.rfind("y=", 0) != 0)
                    return false;
                const int y = std::atoi(r.query.c_str() + 2);
                return y >= low && y <= high;
            },
            20s);
    };
    // Enter steps to the second and third; a third Enter goes round to the first; Shift+Enter back.
    ASSERT_TRUE(display->key(main, "Return"));
    EXPECT_TRUE(scrolledTo(1500, 4000)) << "second match";
    EXPECT_TRUE(countShown("2/3"));
    api->clearRequests();
    ASSERT_TRUE(display->key(main, "Return"));
    EXPECT_TRUE(scrolledTo(4500, 8000)) << "third match";
    api->clearRequests();
    ASSERT_TRUE(display->key(main, "Return"));
    EXPECT_TRUE(scrolledTo(0, 500)) << "round to the first";
    api->clearRequests();
    ASSERT_TRUE(display->key(main, "shift+Return"));
    EXPECT_TRUE(scrolledTo(4500, 8000)) << "back to the third";
    display->screenshot(temp->path() + "/find.png");
    // While the bar had the keyboard, the page had none of the typing.
    EXPECT_TRUE(api->requestsFor("/key").empty());

    ASSERT_TRUE(display->key(main, "Escape"));
    ASSERT_TRUE(display->key(main, "x"));
    EXPECT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.target == "/key?k=x"; }, 20s))
        << "the page has the keyboard again";
    // The Esc that closed the bar was the bar's.
    for (const RecordedRequest& r : api->requestsFor("/key"))
        EXPECT_NE(r.target, "/key?k=Escape");
}

} // namespace
} // namespace e2e
