// The shell window on the real engine as a user sees it: the start request built from config.ini,
// the loading overlay until the first load, the caption following the page, and full screen.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>

namespace e2e {
namespace {

constexpr const char* kPrimaryApiHost = "api.quelmarsaas.example";
constexpr const char* kDefaultCaption = "saas云系统";
// The overlay's place in the window's client area, and the bar's height once it shows.
constexpr Rect kOverlay { 151, 269, 1137, 361 };
constexpr int kBarHeight = 41;
// A colour no widget of the shell uses: wherever it shows, the page shows.
constexpr Rgb kPageColour { 30, 144, 255 };
constexpr const char* kPageStyle = "<style>html,body{margin:0;height:100%;background:#1e90ff}</style>";

Rect Inset(const Rect& r, int by)
{
    return { r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by };
}

// A start page whose end the test holds back: the head and the page's colour go out at once, so
// the engine paints them, and the rest (and with it the load's end) only once released.
class HeldStartPage {
public:
    explicit HeldStartPage(LoopbackServer& server)
    {
        server.handle(kStartPath, [this](const httplib::Request&, httplib::Response& response) {
            // A known length, not chunks: the server compresses chunked text and would hold the head
            // back with the rest.
            const std::string head = std::string("<html><head><title>Held</title>") + kPageStyle
                + "</head><body><p>" + std::string(2048, ' ') + "page</p>";
            const std::string tail = "</body></html>";
            response.set_content_provider(head.size() + tail.size(), "text/html; charset=utf-8",
                                          [this, head, tail](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset == 0)
                                                  return sink.write(head.data(), head.size());
                                              waitForRelease();
                                              return sink.write(tail.data(), tail.size());
                                          });
        });
    }
    ~HeldStartPage() { release(); }

    void release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    void waitForRelease()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, 60s, [this] { return m_released; });
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_released = false;
};

class ShellWindow : public ClientTest {};

TEST_F(ShellWindow, StartRequestCarriesTheTradeFromConfigAsOneValue)
{
    struct Case {
        const char* name;
        std::optional<std::string> trade; // nullopt: no config.ini at all
        // The query the server sees, percent-decoded: the trade comes back as configured, and
        // autorefresh stays whatever the trade holds.
        std::string decodedQuery;
    };
    const Case cases[] = {
        { "plain code", std::string("E2E01"), "fromplat=cef4_win32&trade=E2E01&autorefresh=1" },
        { "ampersand, hash and inner blank", std::string("A 1&B#C"), "fromplat=cef4_win32&trade=A 1&B#C&autorefresh=1" },
        { "a parameter of its own", std::string("A&x=1#f"), "fromplat=cef4_win32&trade=A&x=1#f&autorefresh=1" },
        { "non-ASCII text", std::string("测试"), "fromplat=cef4_win32&trade=测试&autorefresh=1" },
        { "no config.ini", std::nullopt, "fromplat=cef4_win32&trade=&autorefresh=1" },
    };
    api->page(kStartPath, "<html><head><title>Start</title></head><body>start</body></html>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api->clearRequests();
        if (c.trade)
            ASSERT_TRUE(install->writeConfig(*c.trade));
        else
            std::filesystem::remove(*install / "config.ini");
        ASSERT_TRUE(startClient());
        RecordedRequest start;
        ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 60s, &start))
            << clientLog();
        EXPECT_EQ(start.host, kPrimaryApiHost);
        EXPECT_EQ(PercentDecoded(start.query), c.decodedQuery) << "as sent: " << start.query;
        // Three parameters on the wire, whatever the trade holds.
        EXPECT_EQ(std::count(start.query.begin(), start.query.end(), '&'), 2) << start.query;
        // Whatever the value holds, the wire carries it escaped: no blank, no raw byte above ASCII.
        EXPECT_EQ(start.target.find_first_of(" #"), std::string::npos) << start.target;
        EXPECT_TRUE(std::all_of(start.target.begin(), start.target.end(),
                                [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
            << start.target;
        client.terminate();
    }
}

TEST_F(ShellWindow, OverlayCoversThePageUntilTheFirstLoadEnds)
{
    HeldStartPage held(*api);
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 60s)) << clientLog();
    const std::string main = display->waitForWindow("^Held$");
    ASSERT_FALSE(main.empty()) << clientLog();

    // Held: the page's colour is painted all around the overlay, and the overlay's face over it.
    const Rect around[] = {
        { 0, 0, 1440, kOverlay.y - 4 }, // above
        { 0, kOverlay.y + kOverlay.height + 4, 1440, 200 }, // below
        { 0, kOverlay.y, kOverlay.x - 4, kOverlay.height }, // left
        { kOverlay.x + kOverlay.width + 4, kOverlay.y, 140, kOverlay.height }, // right
    };
    std::optional<WindowImage> image;
    const bool pagePainted = WaitUntil(
        [&] {
            image = GrabWindow(display->name(), main);
            return image && std::all_of(std::begin(around), std::end(around),
                                        [&](const Rect& r) { return image->shareOf(kPageColour, r) > 0.99; });
        },
        30s, 200ms);
    display->screenshot(temp->path() + "/held.png");
    ASSERT_TRUE(pagePainted) << "the held page never painted around the overlay; see held.png";
    EXPECT_EQ(image->width, 1440);
    EXPECT_EQ(image->height, 900);
    EXPECT_LT(image->shareOf(kPageColour, Inset(kOverlay, 3)), 0.01);
    // Held back, the page never ends its load, so the overlay stays.
    EXPECT_TRUE(api->requestsFor("/loaded").empty());

    held.release();
    EXPECT_TRUE(WaitUntil(
        [&] {
            image = GrabWindow(display->name(), main);
            return image && image->shareOf(kPageColour, Inset(kOverlay, 3)) > 0.99;
        },
        20s, 200ms));
    display->screenshot(temp->path() + "/loaded.png");
}

TEST_F(ShellWindow, CaptionFollowsThePageTitleAndFallsBackWhenEmpty)
{
    // Each click sets the next title: a script change, then an empty title.
    api->page(kStartPath, std::string("<html><head><title>业务首页</title></head><body style='height:100vh;margin:0'>")
                          + "<script>const titles = ['第二页', ''];"
                            "let next = 0;"
                            "addEventListener('click', () => { document.title = titles[next++]; });"
                            "addEventListener('load', () => fetch('/loaded'));"
                          + kHoverReport + "</script></body></html>");
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s)) << clientLog();
    const std::string main = display->waitForWindow("^业务首页$");
    ASSERT_FALSE(main.empty()) << clientLog();

    for (const char* caption : { "第二页", kDefaultCaption }) {
        SCOPED_TRACE(caption);
        ASSERT_TRUE(ClickPage(*display, main, 700, 450, *api));
        EXPECT_TRUE(WaitUntil([&] { return display->windowName(main) == caption; }, 10s))
            << "caption: " << display->windowName(main);
    }
}

class ShellFullScreen : public AccessibleClientTest {
protected:
    std::string mainWindow() const
    {
        const auto windows = display->findWindows("^Full$");
        return windows.empty() ? std::string() : windows.front();
    }
    // The page's reports from its fullscreenchange handler: "on=1&w=1600&h=1000".
    std::vector<std::string> fullScreenChanges(const std::string& on) const
    {
        std::vector<std::string> changes;
        for (const RecordedRequest& r : api->requestsFor("/fs")) {
            if (r.query.rfind("on=" + on + "&", 0) == 0)
                changes.push_back(r.query);
        }
        return changes;
    }
    // The window system's full screen: the client area is the whole screen, over the panel, and
    // the frame is nothing.
    bool coversTheScreen() const
    {
        const std::optional<Rect> g = WindowGeometry(display->name(), mainWindow());
        const auto frame = FrameExtents(display->name(), mainWindow());
        return g && g->x == 0 && g->y == 0 && g->width == 1600 && g->height == 1000
            && (!frame || *frame == std::vector<long> { 0, 0, 0, 0 });
    }
    // A normal window again: framed by the window manager, with a title bar, not covering the screen.
    bool framedNormally() const
    {
        const std::optional<Rect> g = WindowGeometry(display->name(), mainWindow());
        const auto frame = FrameExtents(display->name(), mainWindow());
        return g && frame && (*frame)[2] > 0 && g->width < 1600 && g->height < 1000;
    }
    std::optional<Rect> geometry() const { return WindowGeometry(display->name(), mainWindow()); }
    // The page's colour fills the top rows (bar hidden), or starts right below the bar.
    bool pageAtTop() const
    {
        const auto image = GrabWindow(display->name(), mainWindow());
        return image && image->shareOf(kPageColour, { 0, 0, image->width, kBarHeight }) > 0.99;
    }
    bool barAtTop() const
    {
        const auto image = GrabWindow(display->name(), mainWindow());
        return image && image->shareOf(kPageColour, { 0, 0, image->width, kBarHeight }) < 0.01
            && image->shareOf(kPageColour, { 0, kBarHeight, image->width, 50 }) > 0.99;
    }
    // The dark hint bar over the page's top right corner (its padding right of the words).
    bool hintAtTop() const
    {
        const auto image = GrabWindow(display->name(), mainWindow());
        return image && image->shareOf({ 32, 33, 36 }, { image->width - 12, 8, 8, 16 }) > 0.9;
    }
    // Whether the client's labels say all the words, read in one go.
    bool hintSays(const std::vector<std::string>& words) const { return bus.shows("label", words); }
};

TEST_F(ShellFullScreen, PageFullScreenCoversTheScreenAtItsNewSizeAndLeavingRestoresTheWindow)
{
    ASSERT_TRUE(display->startWindowManager());
    TopPanel panel(display->name(), 60);
    ASSERT_TRUE(panel.waitUntilShown(30s));
    // A click toggles full screen (a click is the user gesture the engine asks for); the page
    // reports its size as its fullscreenchange handler reads it.
    api->page(kStartPath, std::string("<html><head><title>Full</title>") + kPageStyle + "</head><body><script>"
                          "addEventListener('click', () => document.fullscreenElement ? document.exitFullscreen()"
                          "  : document.documentElement.requestFullscreen());"
                          "addEventListener('fullscreenchange', () =>"
                          "  fetch('/fs?on=' + (document.fullscreenElement ? 1 : 0) + '&w=' + innerWidth"
                          "        + '&h=' + innerHeight));"
                          "addEventListener('load', () => fetch('/loaded'));"
                          + kHoverReport + "</script></body></html>");
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s)) << clientLog();
    ASSERT_FALSE(display->waitForWindow("^Full$").empty());
    ASSERT_TRUE(WaitUntil([&] { return framedNormally() && pageAtTop(); }, 20s)) << "no bar before full screen";
    const std::optional<Rect> panelFree = geometry();
    ASSERT_TRUE(panelFree);
    EXPECT_GE(panelFree->y, 60) << "the window manager keeps windows below the panel";

    size_t rounds = 0;
    for (const char* leaveBy : { "click", "Escape", "F11" }) {
        SCOPED_TRACE(leaveBy);
        ++rounds;
        const std::optional<Rect> before = geometry();
        ASSERT_TRUE(before);
        ASSERT_TRUE(ClickPage(*display, mainWindow(), 700, 450, *api));
        if (rounds == 1) {
            // Whose page has the screen and how to leave it, over the page for a few seconds.
            EXPECT_TRUE(WaitUntil([&] { return hintAtTop(); }, 10s, 100ms));
            EXPECT_TRUE(WaitUntil([&] { return hintSays({ "api.quelmarsaas.example", "按 Esc 退出全屏" }); }, 10s))
                << ::testing::PrintToString(bus.names("label"));
        }
        ASSERT_TRUE(WaitUntil([&] { return fullScreenChanges("1").size() == rounds; }, 10s));
        EXPECT_EQ(fullScreenChanges("1").back(), "on=1&w=1600&h=1000") << "the page read its old size";
        EXPECT_TRUE(WaitUntil([&] { return coversTheScreen(); }, 10s));
        EXPECT_TRUE(WaitUntil([&] { return pageAtTop(); }, 10s)) << "the page does not fill the top";
        display->screenshot(temp->path() + "/fullscreen-" + std::to_string(rounds) + ".png");

        if (std::string(leaveBy) == "click")
            ASSERT_TRUE(ClickPage(*display, mainWindow(), 700, 450, *api));
        else
            ASSERT_TRUE(display->key(mainWindow(), leaveBy));
        ASSERT_TRUE(WaitUntil([&] { return fullScreenChanges("0").size() == rounds; }, 10s));
        EXPECT_TRUE(WaitUntil([&] { return framedNormally(); }, 10s));
        EXPECT_TRUE(WaitUntil([&] { return barAtTop(); }, 10s)) << "the page is not below the bar";
        EXPECT_TRUE(WaitUntil(
            [&] {
                const std::optional<Rect> after = geometry();
                return after && after->x == before->x && after->y == before->y && after->width == before->width
                    && after->height == before->height;
            },
            10s))
            << "not back where it was";
        if (const std::optional<Rect> after = geometry())
            std::printf("[ measured ] %s: window %d,%d %dx%d before, %d,%d %dx%d after; the page read %s, then %s\n",
                        leaveBy, before->x, before->y, before->width, before->height, after->x, after->y, after->width,
                        after->height, fullScreenChanges("1").back().c_str(), fullScreenChanges("0").back().c_str());
        EXPECT_EQ(fullScreenChanges("0").back(), "on=0&w=" + std::to_string(before->width)
                                                     + "&h=" + std::to_string(before->height - kBarHeight));
        display->screenshot(temp->path() + "/left-" + std::to_string(rounds) + ".png");
    }
    EXPECT_TRUE(client.running());
}

} // namespace
} // namespace e2e
