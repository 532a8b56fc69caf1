// Fixed policies on the real engine: certificate errors refuse the load, F12 opens nothing, and
// the main page's context menu goes without the engine's first five entries.
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace e2e {
namespace {

class Policies : public ClientTest {
protected:
    // Until the loading overlay has gone (half a second after the first load ends) a click lands on
    // the shell, not the page: click again until the page reports a mouse-down to the path.
    bool clickUntilThePageSeesIt(const std::string& window, const std::string& path, int button,
                                 const std::string& query = std::string(), int x = 700, int y = 450)
    {
        return WaitUntil(
            [&] {
                display->click(window, x, y, button);
                return api->waitForRequest([&](const RecordedRequest& r) { return r.path == path && r.query == query; },
                                           700ms);
            },
            30s, 0ms);
    }

    // The window ids xdotool lists as visible, named or not (a menu has the application's name).
    std::vector<std::string> visibleWindows() const { return display->findWindows(".*"); }

    std::string waitForNewWindow(const std::vector<std::string>& before) const
    {
        std::string found;
        WaitUntil(
            [&] {
                for (const std::string& id : visibleWindows()) {
                    if (std::find(before.begin(), before.end(), id) == before.end())
                        found = id;
                }
                return !found.empty();
            },
            10s);
        return found;
    }

    int windowHeight(const std::string& window) const
    {
        std::istringstream lines(display->run({ "xwininfo", "-id", window }).output);
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find("Height:");
            if (at != std::string::npos)
                return std::stoi(line.substr(at + 7));
        }
        return -1;
    }
};

// Pop-ups on hosts whose HTTPS servers show a bad certificate; the opener moves on once a pop-up
// has its (error) page, which it can no longer read then, and reports the end.
TEST_F(Policies, BadCertificatesAreRefusedBeforeAnyRequest)
{
    struct Case {
        const char* host;
        std::vector<std::string> certificateNames;
        int notBeforeDays;
        int notAfterDays;
    };
    const std::vector<Case> cases {
        { "self-signed.example", { "self-signed.example" }, -1, 30 }, // only the unknown authority
        { "expired.example", { "expired.example" }, -30, -1 },
        { "wrong-host.example", { "elsewhere.example" }, -1, 30 },
    };
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    HostRules rules = ServiceHostRules(api->port());
    std::string opens;
    for (const Case& c : cases) {
        const CertificateFiles certificate =
            MakeCertificate(temp->path(), c.host, c.certificateNames, c.notBeforeDays, c.notAfterDays);
        ASSERT_FALSE(certificate.certFile.empty()) << c.host;
        servers.push_back(std::make_unique<LoopbackServer>(LoopbackServer::Https(certificate)));
        ASSERT_NE(servers.back()->port(), 0) << c.host;
        servers.back()->setFallback([](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><head><title>Secure</title></head><body>secure</body></html>", "text/html");
        });
        rules.map(c.host, servers.back()->port());
        opens += std::string("  await open('https://") + c.host + "/secure?q=1');";
    }
    api->page(kStartPath, "<html><head><title>Certificates</title></head><body>certificates<script>"
                          "const settled = w => new Promise(done => { const t = setInterval(() => {"
                          "  try { w.document; } catch (e) { clearInterval(t); done(); } }, 50); });"
                          "const open = url => settled(window.open(url));"
                          "addEventListener('load', async () => {" + opens + " fetch('/done'); });"
                          "</script></body></html>");
    ASSERT_TRUE(startClient({}, &rules));

    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/done"; }, 60s)) << clientLog();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(servers[i]->requests().empty()) << cases[i].host;
    EXPECT_TRUE(display->findWindows("^Secure$").empty());
}

TEST_F(Policies, F12ReachesThePageButOpensNothing)
{
    api->page(kStartPath, "<html><head><title>Keys</title></head><body style='height:100vh'>keys<script>"
                          "addEventListener('keydown', e => fetch('/key?t=keydown&k=' + encodeURIComponent(e.key)));"
                          "addEventListener('keyup', e => fetch('/key?t=keyup&k=' + encodeURIComponent(e.key)));"
                          "addEventListener('mousedown', () => fetch('/down'));"
                          "addEventListener('load', () => fetch('/loaded'));</script></body></html>");
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s)) << clientLog();
    const std::string main = display->waitForWindow("^Keys$");
    ASSERT_FALSE(main.empty());
    const auto windowsBefore = display->findWindows(".");

    ASSERT_TRUE(clickUntilThePageSeesIt(main, "/down", 1));
    for (const char* keys : { "F12", "shift+F12", "ctrl+F12" })
        ASSERT_TRUE(display->key(main, keys));
    ASSERT_TRUE(display->key(main, "a"));
    const auto arrived = [&](const std::string& target) {
        return api->waitForRequest([&](const RecordedRequest& r) { return r.target == target; }, 20s);
    };
    ASSERT_TRUE(arrived("/key?t=keyup&k=a"));
    // As with the engine elsewhere, the shell keeps F12 from the engine's own use, not from the page.
    EXPECT_TRUE(arrived("/key?t=keydown&k=F12"));
    EXPECT_TRUE(arrived("/key?t=keyup&k=F12"));
    EXPECT_TRUE(arrived("/key?t=keydown&k=a"));
    EXPECT_EQ(display->findWindows("."), windowsBefore);
    EXPECT_TRUE(client.running());
}


// On plain page text this engine's full menu is Back, Forward, Reload, a separator, Save page, a
// separator and View page source (measured: a pop-up's menu, which keeps all of it). Without the
// first five, a separator leads, which the menu does not draw, so the main page's menu is the one
// row View page source. Observable: the main menu's window is shorter than the pop-up's, and the
// first entry the keyboard reaches in it opens the main page's source; with any fewer entries
// removed it would reach Reload or Save page instead, and with all of them gone no menu would show.
TEST_F(Policies, MainPageMenuShowsTheEnginesMenuWithoutItsFirstFiveEntries)
{
    const auto page = [](const std::string& name) {
        return "<html><head><title>Menu " + name + "</title></head><body style='height:100vh;font-size:40px'>"
               "plain text<script>addEventListener('mousedown', () => fetch('/down?p=" + name + "'));"
               "</script></body></html>";
    };
    api->page(kStartPath, page("main") + "<script>addEventListener('load', () => "
                                        "window.open('/popup', 'p', 'width=500,height=300'));</script>");
    api->page("/popup", page("popup"));
    ASSERT_TRUE(startClient());
    const std::string main = display->waitForWindow("^Menu main$", 60s);
    const std::string popup = display->waitForWindow("^Menu popup$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    ASSERT_FALSE(popup.empty());

    auto before = visibleWindows();
    // Clear of the main window's click point: without a window manager the pop-up sits at the corner.
    ASSERT_TRUE(clickUntilThePageSeesIt(popup, "/down", 3, "p=popup", 200, 150));
    const std::string fullMenu = waitForNewWindow(before);
    ASSERT_FALSE(fullMenu.empty());
    const int fullHeight = windowHeight(fullMenu);
    display->run({ "xdotool", "key", "Escape" });
    ASSERT_TRUE(WaitUntil([&] { return visibleWindows() == before; }, 10s));

    ASSERT_TRUE(clickUntilThePageSeesIt(main, "/down", 3, "p=main"));
    const std::string mainMenu = waitForNewWindow(before);
    ASSERT_FALSE(mainMenu.empty());
    EXPECT_LT(windowHeight(mainMenu), fullHeight);
    // The menu holds the keyboard while it is open.
    display->run({ "xdotool", "key", "Down", "Return" });
    EXPECT_FALSE(display->waitForWindow("^view-source:.*/regsaas", 20s).empty());
    EXPECT_TRUE(client.running());
}

} // namespace
} // namespace e2e
