// What a page of another site can make of the client's windows on the real engine: a document it
// writes is named with its own site wherever it shows (a blank pop-up, the main window it sent to
// about:blank), a link to a program of the desktop starts nothing before the user has said yes,
// and the client's own resources are out of every page's reach. The strips are read as a screen
// reader reads them. A service page may be allowed a program for the run, and an address no
// program takes does nothing.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace e2e {
namespace {

constexpr const char* kPartnerHost = "evil.test";
constexpr const char* kPartnerStrip = "外部网站: evil.test";
// A login form as a page of another site would fake it.
constexpr const char* kFakeLogin
    = "<title>登录已过期，请重新登录</title><h1>登录已过期，请重新登录</h1><form><input type=password></form>";

class SiteMarks : public AccessibleClientTest {
protected:
    void SetUp() override
    {
        AccessibleClientTest::SetUp();
        ASSERT_TRUE(display->startWindowManager());
        rules = ServiceHostRules(api->port());
        rules.map(kPartnerHost, api->port());
    }

    // How many strips name the text, in every window of the client (a widget may be read twice).
    long stripsNaming(const std::string& text) const
    {
        const std::vector<std::string> labels = bus.names("label");
        return std::count(labels.begin(), labels.end(), text);
    }

    // Every label's name, for a failure's message.
    std::string labels() const
    {
        std::string text;
        for (const std::string& name : bus.names("label"))
            text += "[" + name + "]";
        return text;
    }

    bool requested(const std::string& path, std::chrono::milliseconds timeout = 30s) const
    {
        return api->waitForRequest([&](const RecordedRequest& r) { return r.path == path; }, timeout);
    }

    // Clicks the window's page until the page reports the path.
    bool clickUntil(const std::string& window, const std::string& path) const
    {
        return PointAt(*display, window, 300, 200, *api)
            && WaitUntil(
                [&] {
                    display->click(window, 300, 200);
                    return requested(path, 2s);
                },
                60s, 0ms);
    }

    // The desktop knows one program, "XYZ Runner", for the scheme xyz-run:, by its desktop entry,
    // and none for any other.
    void knowTheRunner()
    {
        std::ofstream(opener->folder() + "/xdg-mime")
            << "#!/bin/sh\n[ \"$*\" = 'query default x-scheme-handler/xyz-run' ] && echo xyz-runner.desktop\nexit 0\n";
        ASSERT_EQ(RunProgram({ "chmod", "755", opener->folder() + "/xdg-mime" }).exitCode, 0);
        const std::string applications = home + "/.local/share/applications";
        ASSERT_EQ(RunProgram({ "mkdir", "-p", applications }).exitCode, 0);
        std::ofstream(applications + "/xyz-runner.desktop")
            << "[Desktop Entry]\nType=Application\nName=XYZ Runner\nExec=true %u\nMimeType=x-scheme-handler/xyz-run;\n";
    }

    HostRules rules;
};

// A service page opens a partner's pop-up; the pop-up sends the main window to about:blank, writes
// a login form into it and closes itself. The main window shows the partner's document: the
// partner's site is named above it.
TEST_F(SiteMarks, APartnersDocumentWrittenIntoTheMainWindowIsNamedThere)
{
    api->page(kStartPath,
        "<html><head><title>Service</title></head><body style='margin:0;height:100vh'><script>"
            + std::string(kHoverReport)
            + "addEventListener('click', () => { window.open('http://evil.test/partner', 'p',"
              " 'width=600,height=400'); fetch('/opened'); });</script></body></html>");
    api->page("/partner",
        "<html><head><title>Partner</title></head><body><script>"
        "opener.location = 'about:blank';"
        "const poll = setInterval(() => { try {"
        "  const d = opener.document; if (d.URL !== 'about:blank') return;"
        "  clearInterval(poll); d.open(); d.write('"
            + std::string(kFakeLogin)
            + "'); d.close();"
              "  fetch('/written').then(() => setTimeout(() => window.close(), 300));"
              "} catch (e) {} }, 50);"
              "</script></body></html>");
    ASSERT_TRUE(startClient({}, &rules));
    const std::string main = display->waitForWindow("^Service$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    EXPECT_EQ(stripsNaming(kPartnerStrip), 0);

    ASSERT_TRUE(clickUntil(main, "/opened")) << clientLog();
    ASSERT_TRUE(requested("/written")) << clientLog();
    ASSERT_FALSE(display->waitForWindow("^登录已过期，请重新登录$", 30s).empty()) << clientLog();
    ASSERT_TRUE(display->waitForNoWindow("^Partner$", 30s)) << clientLog();
    EXPECT_TRUE(WaitUntil([&] { return stripsNaming(kPartnerStrip) > 0; }, 20s, 500ms)) << labels();
}

// A page of another site opens a blank pop-up on a click, writes a login form into it and goes on
// to a third site: the pop-up names the site that wrote it.
TEST_F(SiteMarks, ABlankPopupWrittenByAnotherSiteIsNamedWithIt)
{
    rules.map("third.test", api->port());
    api->page(kStartPath,
        "<html><head><title>Service</title></head><body><script>"
        "location.href = 'http://evil.test/foreign';</script></body></html>");
    api->page("/foreign",
        "<html><head><title>Foreign</title></head><body style='margin:0;height:100vh'><script>"
            + std::string(kHoverReport)
            + "addEventListener('click', () => {"
              "  const w = window.open('', '_blank', 'width=500,height=400');"
              "  w.document.write('"
            + std::string(kFakeLogin)
            + "'); w.document.close();"
              "  fetch('/written').then(() => { location.href = 'http://third.test/next'; }); });"
              "</script></body></html>");
    api->page("/next", "<html><head><title>Next</title></head><body>next</body></html>");
    ASSERT_TRUE(startClient({}, &rules));
    const std::string main = display->waitForWindow("^Foreign$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();

    ASSERT_TRUE(clickUntil(main, "/written")) << clientLog();
    ASSERT_FALSE(display->waitForWindow("^登录已过期，请重新登录$", 30s).empty()) << clientLog();
    ASSERT_FALSE(display->waitForWindow("^Next$", 30s).empty()) << clientLog();
    EXPECT_TRUE(WaitUntil([&] { return stripsNaming("外部网站: third.test") > 0; }, 20s, 500ms))
        << "the main window's";
    EXPECT_TRUE(WaitUntil([&] { return stripsNaming(kPartnerStrip) > 0; }, 20s, 500ms)) << "the pop-up's";
}

// One click on a foreign page's link to a program of the desktop: the client asks first, naming
// the site and the program, and the desktop's opener is called only once the user says 打开.
TEST_F(SiteMarks, ALinkToADesktopProgramIsOpenedOnlyOnceTheUserSaysOpen)
{
    ASSERT_NO_FATAL_FAILURE(knowTheRunner());
    api->page(kStartPath,
        "<html><head><title>Service</title></head><body><script>"
        "location.href = 'http://evil.test/foreign';</script></body></html>");
    api->page("/foreign",
        "<html><head><title>Foreign</title></head><body style='margin:0'><script>" + std::string(kHoverReport)
            + "addEventListener('mousedown', () => fetch('/down'));"
              "addEventListener('keydown', e => {"
              "  if (e.key === 'w') { window.open('xyz-run:window'); fetch('/w'); }"
              "  if (e.key === 's') { const w = window.open('', '_blank', 'width=300,height=200');"
              "    w.document.write(\"<title>Slip</title><body style='margin:0'><a href='xyz-run:slip'\""
              "      + \" style='display:block;width:100vw;height:100vh'>slip</a></body>\"); w.document.close();"
              "    fetch('/s'); } });</script>"
              "<a href='xyz-run:launch?x=1' style='display:block;width:100vw;height:100vh'>run</a>"
              "</body></html>");
    ASSERT_TRUE(startClient({}, &rules));
    const std::string main = display->waitForWindow("^Foreign$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    const auto asked = [&] { return bus.shows("label", { "要打开“XYZ Runner”吗？", "evil.test 想要打开此应用。" }); };

    ASSERT_TRUE(clickUntil(main, "/down")) << clientLog();
    ASSERT_TRUE(WaitUntil(asked, 30s, 500ms)) << clientLog();
    EXPECT_TRUE(opener->calls().empty()) << "nothing starts before the answer";
    // The question is captioned with the site; 取消 is its default: Enter starts nothing.
    // 打开 is the button before it.
    const auto answer = [&](const std::vector<std::string>& keys) {
        const std::string question = display->waitForWindow("^evil\\.test$", 10s);
        return !question.empty()
            && std::all_of(keys.begin(), keys.end(), [&](const std::string& key) { return display->key(question, key); });
    };
    ASSERT_TRUE(answer({ "Return" }));
    ASSERT_TRUE(WaitUntil([&] { return !asked(); }, 20s, 500ms));
    EXPECT_TRUE(opener->calls().empty());

    api->clearRequests();
    ASSERT_TRUE(clickUntil(main, "/down")) << clientLog();
    ASSERT_TRUE(WaitUntil(asked, 30s, 500ms)) << clientLog();
    ASSERT_TRUE(answer({ "shift+Tab", "space" }));
    ASSERT_TRUE(WaitUntil([&] { return !opener->calls().empty(); }, 20s)) << clientLog();
    EXPECT_EQ(opener->calls(), std::vector<std::string> { "xyz-run:launch?x=1" });

    // A pop-up the page wrote a slip into, whose link goes to the program: asked in the page's
    // name, and once answered the pop-up stays, showing what it shows.
    ASSERT_TRUE(WaitUntil([&] { return display->key(main, "s") && requested("/s", 2s); }, 30s, 0ms));
    const std::string slip = display->waitForWindow("^Slip$", 20s);
    ASSERT_FALSE(slip.empty()) << clientLog();
    ASSERT_TRUE(WaitUntil([&] { return display->click(slip, 100, 100) && WaitUntil(asked, 3s, 500ms); }, 30s, 0ms))
        << clientLog();
    ASSERT_TRUE(answer({ "Return" }));
    ASSERT_TRUE(WaitUntil([&] { return !asked(); }, 20s, 500ms));
    const size_t shown = display->findWindows(".*").size();

    // The same through window.open on a key: asked again, in the name of the page that opened it.
    // The pop-up it opened has shown nothing: once answered it goes, as the page's own close would.
    ASSERT_TRUE(WaitUntil([&] { return display->key(main, "w") && requested("/w", 2s); }, 30s, 0ms));
    ASSERT_TRUE(WaitUntil(asked, 30s, 500ms)) << clientLog();
    EXPECT_GT(display->findWindows(".*").size(), shown) << "the pop-up and its question";
    ASSERT_TRUE(answer({ "shift+Tab", "space" }));
    EXPECT_TRUE(WaitUntil([&] { return opener->calls().size() == 2; }, 20s)) << clientLog();
    EXPECT_EQ(opener->calls().back(), "xyz-run:window");
    EXPECT_TRUE(WaitUntil([&] { return display->findWindows(".*").size() == shown; }, 20s))
        << display->findWindows(".*").size() << " windows shown, " << shown << " before\n" << clientLog();
    // The slip's pop-up was answered first and still stands.
    EXPECT_FALSE(display->findWindows("^Slip$").empty());
    EXPECT_TRUE(client.running());
}

// A service page's question may be answered for the run: ticked 始终允许 with 打开, the program's
// later addresses of the page's site open at once. An address no program of the desktop takes
// does nothing and asks nothing. The empty pop-ups window.open leaves for them go either way.
TEST_F(SiteMarks, AServicePageMayOpenAProgramForTheRunAndNoProgramMeansNothingHappens)
{
    ASSERT_NO_FATAL_FAILURE(knowTheRunner());
    api->page(kStartPath,
        "<html><head><title>Till</title></head><body style='margin:0'><script>"
        + std::string(kHoverReport)
        + "addEventListener('mousedown', () => fetch('/down'));"
          // The page tells when the pop-up it opened has gone.
          "const follow = (w, path) => { fetch(path); const t = setInterval(() => {"
          "  if (w.closed) { clearInterval(t); fetch(path + '-gone'); } }, 50); };"
          "addEventListener('keydown', e => {"
          "  if (e.key === 'a') follow(window.open('xyz-run:again'), '/a');"
          "  if (e.key === 'n') follow(window.open('nope-run:x'), '/n'); });</script>"
          "<a href='xyz-run:drawer' style='display:block;width:100vw;height:100vh'>open the drawer</a>"
          "</body></html>");
    ASSERT_TRUE(startClient({}, &rules));
    const std::string main = display->waitForWindow("^Till$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    const auto labelEndingWith = [&](const std::string& end) {
        for (const std::string& name : bus.names("label")) {
            if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
                return name.substr(0, name.size() - end.size());
        }
        return std::string();
    };
    std::string site;
    ASSERT_TRUE(clickUntil(main, "/down")) << clientLog();
    ASSERT_TRUE(WaitUntil([&] { return !(site = labelEndingWith(" 想要打开此应用。")).empty(); }, 30s, 500ms))
        << labels() << clientLog();
    const std::vector<std::string> hosts = ServiceHosts();
    EXPECT_NE(std::find(hosts.begin(), hosts.end(), site), hosts.end()) << "the service's own host names the page";
    ASSERT_TRUE(bus.press("check box", "始终允许 " + site + " 打开此类链接")) << labels();
    ASSERT_TRUE(bus.press("push button", "打开"));
    ASSERT_TRUE(WaitUntil([&] { return opener->calls() == std::vector<std::string> { "xyz-run:drawer" }; }, 20s))
        << clientLog();
    ASSERT_TRUE(WaitUntil([&] { return labelEndingWith(" 想要打开此应用。").empty(); }, 20s, 500ms));

    // Allowed for the run: the program at once, unasked, and the pop-up window.open left goes.
    ASSERT_TRUE(WaitUntil([&] { return display->key(main, "a") && requested("/a", 2s); }, 30s, 0ms));
    EXPECT_TRUE(requested("/a-gone", 20s)) << labels() << clientLog();
    EXPECT_EQ(opener->calls(), (std::vector<std::string> { "xyz-run:drawer", "xyz-run:again" }));

    // No program for the scheme: its pop-up goes, and by then the address has been dealt with,
    // unasked.
    ASSERT_TRUE(WaitUntil([&] { return display->key(main, "n") && requested("/n", 2s); }, 30s, 0ms));
    EXPECT_TRUE(requested("/n-gone", 20s)) << labels() << clientLog();
    EXPECT_TRUE(labelEndingWith(" 想要打开此应用。").empty()) << labels();
    EXPECT_EQ(opener->calls().size(), 2u);
    EXPECT_TRUE(client.running());
}

// A page sends the main window to the client's own resources in each way a page can (its address,
// a link, a form, a redirect) and loads them into a frame and an image: it stays where it was, the
// same document (its count of the user's clicks goes on), and the frame and the image stay empty.
TEST_F(SiteMarks, TheClientsOwnResourcesAreOutOfAPagesReach)
{
    constexpr const char* kResource = "qrc:/shell/quelmarsaas.png";
    api->page(kStartPath,
        "<html><head><title>Service</title></head><body><script>"
        "location.href = 'http://evil.test/foreign';</script></body></html>");
    api->handle("/to-resource", [&](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", kResource);
    });
    const std::string resource = kResource;
    api->page("/foreign",
              "<html><head><title>Foreign</title></head><body style='margin:0;height:100vh'>"
              "<a id=link href='" + resource + "'></a><form id=form action='" + resource + "'></form>"
              "<iframe id=frame src='" + resource + "'></iframe>"
              "<img src='" + resource + "' onload=\"fetch('/image?loaded=true')\" onerror=\"fetch('/image?loaded=false')\">"
              "<script>" + std::string(kHoverReport)
              + "let clicks = 0;"
                "const ways = [() => { location.href = '" + resource + "'; },"
                "  () => document.getElementById('link').click(),"
                "  () => document.getElementById('form').submit(),"
                "  () => { location.href = '/to-resource'; }];"
                "addEventListener('click', () => { const way = ways[clicks % ways.length];"
                "  fetch('/click?n=' + clicks++).then(way); });"
                "addEventListener('load', () => {"
                "  const empty = document.getElementById('frame').contentDocument !== null;"
                "  fetch('/frame?empty=' + empty); });"
                "</script></body></html>");
    ASSERT_TRUE(startClient({}, &rules));
    const std::string main = display->waitForWindow("^Foreign$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/frame"; }, 30s));
    EXPECT_EQ(api->requestsFor("/frame").front().query, "empty=true") << "the frame loaded the resource";
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/image"; }, 30s));
    EXPECT_EQ(api->requestsFor("/image").front().query, "loaded=false") << "an image of the resources loaded";

    ASSERT_TRUE(PointAt(*display, main, 300, 200, *api));
    for (int way = 0; way < 4; ++way) {
        const std::string expected = "n=" + std::to_string(way);
        ASSERT_TRUE(WaitUntil(
            [&] {
                display->click(main, 300, 200);
                return api->waitForRequest(
                    [&](const RecordedRequest& r) { return r.path == "/click" && r.query == expected; }, 3s);
            },
            30s, 0ms))
            << "way " << way << " left the page\n"
            << clientLog();
    }
    EXPECT_EQ(api->requestsFor("/frame").size(), 1u) << "the page was never loaded again";
    EXPECT_FALSE(display->findWindows("^Foreign$").empty());
}

// Two pop-ups 420 pixels wide on hosts of 200 characters that differ only in their last label: each
// strip shows its host's registered part, so the two differ.
TEST_F(SiteMarks, ALongHostShowsItsRegisteredPartWhole)
{
    const std::string start = "api.quelmarsaas.example.login-secure-service-verified-account-center."
        + std::string(60, 'a') + "." + std::string(60, 'b');
    rules.map(start + ".evil.test", api->port());
    rules.map(start + ".evil.prod", api->port());
    api->page(kStartPath,
        "<html><head><title>Service</title></head><body style='margin:0;height:100vh'><script>"
            + std::string(kHoverReport)
            + "addEventListener('click', () => {"
              "  window.open('http://"
            + start
            + ".evil.test/pop', 'a', 'width=420,height=300');"
              "  window.open('http://"
            + start
            + ".evil.prod/pop', 'b', 'width=420,height=300');"
              "  fetch('/opened'); });</script></body></html>");
    api->page("/pop", "<html><head><title>Pop</title></head><body>pop</body></html>");
    ASSERT_TRUE(startClient({}, &rules));
    const std::string main = display->waitForWindow("^Service$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    ASSERT_TRUE(clickUntil(main, "/opened")) << clientLog();
    // What each strip shows, as a screen reader reads it: the host's start given up, its end whole.
    const auto shown = [&](const std::string& end) {
        const std::vector<std::string> names = bus.names("label");
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return name.rfind("外部网站: …", 0) == 0 && name.size() > end.size()
                && name.compare(name.size() - end.size(), end.size(), end) == 0;
        });
    };
    EXPECT_TRUE(WaitUntil([&] { return shown(".evil.test"); }, 30s, 500ms)) << labels();
    EXPECT_TRUE(WaitUntil([&] { return shown(".evil.prod"); }, 30s, 500ms)) << labels();
}

} // namespace
} // namespace e2e
