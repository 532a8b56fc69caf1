// A shop's order notifications: an https page of a service host is allowed to notify without a
// question, and each notification reaches the desktop's notification service (a small one of the
// test's own, on the client's session bus) with its title, text and icon; the user's click on it
// brings the client's window up and reaches the page, its close too, and one with the same tag
// takes the earlier one's place. Another site is refused. With no service the client's window
// shows the notification itself.
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace e2e {
namespace {

constexpr const char* kServiceHost = "www.quelmarsaas.example"; // ring 2's primary; the start page is ring 1's
constexpr const char* kOtherHost = "other.example";

// notification_service.py on a bus, for the test's life.
class NotificationService {
public:
    NotificationService(const std::string& busAddress, const std::string& log)
        : m_bus(busAddress)
        , m_log(log)
    {
        std::vector<std::string> argv = { "/usr/bin/python3", QUELMARSAAS_E2E_HARNESS_DIR "/notification_service.py", log };
        std::vector<std::string> env = { "DBUS_SESSION_BUS_ADDRESS=" + busAddress, "PATH=/usr/bin:/bin" };
        if (posix_spawn(&m_pid, argv[0].c_str(), nullptr, nullptr, CStrings(argv).data(), CStrings(env).data()) != 0)
            m_pid = -1;
    }
    ~NotificationService()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const
    {
        return m_pid > 0 && WaitUntil([&] { return !lines().empty() && lines().front() == "ready"; }, 20s);
    }
    std::vector<std::string> lines() const
    {
        std::ifstream file(m_log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    // The calls logged that hold the text, once there are that many.
    std::vector<std::string> calls(const std::string& text, size_t count) const
    {
        std::vector<std::string> found;
        WaitUntil(
            [&] {
                found.clear();
                for (const std::string& line : lines())
                    if (line.find(text) != std::string::npos)
                        found.push_back(line);
                return found.size() >= count;
            },
            30s);
        return found;
    }
    // What a desktop does when the user clicks the notification or closes it.
    bool user(const std::string& method, const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv = { "gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                                          "--object-path", "/org/freedesktop/Notifications", "--method",
                                          "org.quelmarsaas.TestNotifications." + method };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProgram(argv, { { "DBUS_SESSION_BUS_ADDRESS", m_bus } }).exitCode == 0;
    }

private:
    std::string m_bus;
    std::string m_log;
    pid_t m_pid = -1;
};

// Asks to notify, reports the answer, and on the cue sends a second order with the same tag.
std::string OrdersPage(const std::string& cueScript)
{
    return "<html><head><title>Orders</title></head><body>orders<script>"
           "const report = p => fetch(p + (p.includes('?') ? '&' : '?') + 'host=' + location.hostname);"
           "const order = (title, body) => { const n = new Notification(title, { body, tag: 'order', icon: '/bell.png' });"
           "  n.onshow = () => report('/shown?t=' + encodeURIComponent(title));"
           "  n.onclick = () => report('/clicked?t=' + encodeURIComponent(title));"
           "  n.onclose = () => report('/closed?t=' + encodeURIComponent(title)); };"
           "Notification.requestPermission().then(p => { report('/permission?p=' + p);"
           "  if (p === 'granted') order('新订单', '桌号 3：两份炒饭'); });"
        + cueScript + "</script></body></html>";
}

class Notifications : public AccessibleClientTest {
protected:
    void SetUp() override
    {
        AccessibleClientTest::SetUp();
        ASSERT_TRUE(display->startWindowManager());
        // Notifications are for secure pages: both come over https signed by a test authority.
        const TestAuthority authority(temp->path(), "orders");
        ASSERT_TRUE(authority.valid());
        ASSERT_TRUE(authority.trustIn(home));
        giveToClientUser(home + "/.pki");
        const CertificateFiles certificate = authority.issue(temp->path(), kServiceHost, { kServiceHost, kOtherHost });
        ASSERT_FALSE(certificate.certFile.empty());
        secure = std::make_unique<LoopbackServer>(LoopbackServer::Https(certificate));
        ASSERT_NE(secure->port(), 0);
        const std::string icon = temp->path() + "/bell.png";
        ASSERT_EQ(RunProgram({ "convert", "-size", "24x16", "xc:orange", "png:" + icon }).exitCode, 0);
        std::ifstream png(icon, std::ios::binary);
        secure->respond("/bell.png", 200, std::string(std::istreambuf_iterator<char>(png), {}), "image/png");
        api->page(kStartPath, "<html><body><script>location.href = 'https://" + std::string(kServiceHost)
                                  + "/orders';</script></body></html>");
        nextOrder = std::make_unique<PageCue>(*secure, "/next");
        leave = std::make_unique<PageCue>(*secure, "/leave");
        // Each cue in a block of its own: both name their timer alike.
        secure->page("/orders", OrdersPage("{" + nextOrder->script("order('新订单', '桌号 5：一份面');") + "}{"
                                           + leave->script("const gone = new Notification('新订单', { body: '已取消' }); setTimeout(() => gone.close(), 300);"
                                                         "new Notification('新订单', { body: '桌号 8' }); setTimeout(() => {"
                                                         "  new Notification('新订单', { body: '桌号 9' });"
                                                         "  location.href = 'https://" + std::string(kOtherHost) + "/orders';"
                                                         "}, 1000);")
                                           + "}"));
        rules.map(ServiceHosts().front(), api->port()).map(kServiceHost, secure->port()).map(kOtherHost, secure->port());
    }

    bool reported(const std::string& path, const std::string& query) const
    {
        return secure->waitForRequest([&](const RecordedRequest& r) { return r.path == path && r.query == query; }, 30s);
    }

    std::unique_ptr<LoopbackServer> secure;
    std::unique_ptr<PageCue> nextOrder; // the page sends a second order
    std::unique_ptr<PageCue> leave; // the page goes to another site
    HostRules rules;
};

TEST_F(Notifications, AServicePagesOrderReachesTheDesktopAndItsClickBringsTheClientUp)
{
    NotificationService service(bus.address(), temp->path() + "/notifications.log");
    ASSERT_TRUE(service.ready());
    ASSERT_TRUE(startClient({}, &rules));
    ASSERT_TRUE(reported("/permission", "p=granted&host=www.quelmarsaas.example")) << clientLog();

    const std::vector<std::string> first = service.calls("\"call\": \"Notify\"", 1);
    ASSERT_EQ(first.size(), 1u) << clientLog();
    EXPECT_NE(first[0].find("\"id\": 1"), std::string::npos) << first[0];
    EXPECT_NE(first[0].find("\"app\": \"Quelmarsaas云系统\""), std::string::npos) << first[0];
    EXPECT_NE(first[0].find("\"summary\": \"新订单\", \"body\": \"桌号 3：两份炒饭\""), std::string::npos) << first[0];
    EXPECT_NE(first[0].find("\"actions\": [\"default\""), std::string::npos) << first[0];
    EXPECT_NE(first[0].find("\"image\": [24, 16]"), std::string::npos) << first[0];
    EXPECT_TRUE(reported("/shown", "t=%E6%96%B0%E8%AE%A2%E5%8D%95&host=www.quelmarsaas.example"));

    // The next order of the same tag takes the first one's place on the desktop.
    nextOrder->give();
    const std::vector<std::string> both = service.calls("\"call\": \"Notify\"", 2);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[1].find("\"replaces\": 1"), std::string::npos) << both[1];
    EXPECT_NE(both[1].find("桌号 5：一份面"), std::string::npos) << both[1];

    // The window is out of sight; the user clicks the notification: it comes up and the page hears.
    const std::string window = display->waitForWindow("^Orders$", 30s);
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(display->run({ "xdotool", "windowminimize", window }).exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return display->findWindows("^Orders$").empty(); }, 10s));
    ASSERT_TRUE(service.user("Invoke", { "1", "default" }));
    ASSERT_TRUE(reported("/clicked", "t=%E6%96%B0%E8%AE%A2%E5%8D%95&host=www.quelmarsaas.example")) << clientLog();
    EXPECT_TRUE(WaitUntil(
        [&] {
            const ProgramResult active = display->run({ "xdotool", "getactivewindow" });
            return active.exitCode == 0 && active.output.find(window) != std::string::npos;
        },
        10s))
        << "the client's window is not the active one";
    // The user closes it on the desktop.
    ASSERT_TRUE(service.user("Dismiss", { "1" }));
    EXPECT_TRUE(reported("/closed", "t=%E6%96%B0%E8%AE%A2%E5%8D%95&host=www.quelmarsaas.example")) << clientLog();

    // Last orders, without a tag (the page closes one of them itself), go up as the page leaves
    // for another site, which is refused and sends nothing to the desktop.
    leave->give();
    ASSERT_TRUE(reported("/permission", "p=denied&host=other.example")) << clientLog();
    const std::vector<std::string> all = service.calls("\"call\": \"Notify\"", 5);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_NE(all[4].find("桌号 9"), std::string::npos) << all[4];
    EXPECT_NE(all[4].find("\"replaces\": 0"), std::string::npos) << "one without a tag replaces nothing: " << all[4];
    // The one the page closed leaves the desktop.
    const std::vector<std::string> cancelled = service.calls("已取消", 1);
    ASSERT_EQ(cancelled.size(), 1u);
    const size_t idAt = cancelled[0].find("\"id\": ") + 6;
    const std::string id = cancelled[0].substr(idAt, cancelled[0].find(',', idAt) - idAt);
    EXPECT_EQ(service.calls("{\"call\": \"CloseNotification\", \"id\": " + id + "}", 1).size(), 1u);
    // The client ends in order with it still on the desktop.
    EXPECT_EQ(quitClient("^Orders$"), 0) << clientLog();
}

TEST_F(Notifications, WithoutAServiceTheClientsWindowShowsTheOrder)
{
    ASSERT_TRUE(startClient({}, &rules));
    ASSERT_TRUE(reported("/permission", "p=granted&host=www.quelmarsaas.example")) << clientLog();
    ASSERT_TRUE(reported("/shown", "t=%E6%96%B0%E8%AE%A2%E5%8D%95&host=www.quelmarsaas.example")) << clientLog();
    std::vector<std::string> labels;
    EXPECT_TRUE(WaitUntil(
        [&] {
            labels = bus.names("label");
            return std::find(labels.begin(), labels.end(), "通知: 新订单 — 桌号 3：两份炒饭") != labels.end();
        },
        30s, 500ms))
        << clientLog();
}

} // namespace
} // namespace e2e
