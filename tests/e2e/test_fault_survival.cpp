// Faults made for real on the real engine: a killed renderer, a primary host that never answers,
// SIGTERM, a full download folder and a download whose connection is cut. The client keeps the
// user's work and goes on.
#include "downloader_page.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// ^Renderer crash

// The page tells its server each time it has loaded.
constexpr const char* kWorkPage = "<html><head><title>Work</title></head><body>work"
                                  "<script>addEventListener('load', () => fetch('/loaded'));</script></body></html>";

std::string TreeText(const ClientProcess& client)
{
    std::string text;
    for (const ProcessInfo& process : client.tree())
        text += std::to_string(process.pid) + " " + process.state + " " + process.commandLine.substr(0, 300) + "\n";
    return text;
}

TEST_F(ClientTest, AKilledRendererComesBackThreeTimesThenTheOwnPageWhoseButtonReloads)
{
    api->page(kStartPath, kWorkPage);
    api->page("/loaded", "");
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s)) << clientLog();

    for (int crash = 1; crash <= 4; ++crash) {
        const size_t starts = api->requestsFor(kStartPath).size();
        const size_t loads = api->requestsFor("/loaded").size();
        pid_t renderer = 0;
        ASSERT_TRUE(WaitUntil([&] { return (renderer = client.renderer()) != 0; }, 30s))
            << "crash " << crash << "\n" << TreeText(client);
        const Clock::time_point killedAt = Clock::now();
        ASSERT_EQ(::kill(renderer, SIGKILL), 0);
        if (crash <= 3) {
            // The server sees the page asked for again, and the page loads again.
            ASSERT_TRUE(WaitUntil([&] { return api->requestsFor(kStartPath).size() > starts; }, 30s))
                << "crash " << crash << "\n" << clientLog();
            std::cout << "[ figure ] reload request " << MsSince(killedAt) << " ms after kill " << crash << "\n";
            ASSERT_TRUE(WaitUntil([&] { return api->requestsFor("/loaded").size() > loads; }, 30s));
            continue;
        }
        // The fourth in a row: the client's own page, and no request.
        ASSERT_FALSE(display->waitForWindow("^页面已停止运行$", 20s).empty()) << clientLog();
        EXPECT_EQ(api->requestsFor(kStartPath).size(), starts);
    }

    // The page's button loads the address again.
    const size_t starts = api->requestsFor(kStartPath).size();
    const std::string window = display->waitForWindow("^页面已停止运行$", 5s);
    ASSERT_TRUE(display->focus(window));
    ASSERT_TRUE(WaitUntil(
        [&] {
            display->key(window, "Tab");
            display->key(window, "Return");
            return api->requestsFor(kStartPath).size() > starts;
        },
        20s, 1000ms))
        << clientLog();
    ASSERT_FALSE(display->waitForWindow("^Work$", 30s).empty());
    // Everything else goes on: leaving still asks and ends cleanly.
    EXPECT_EQ(quitClient("^Work$"), 0);
}

// A renderer that dies while its page's reload still waits for the server is one crash: the page
// is still loaded again three times before the client's own page.
TEST_F(ClientTest, ARendererKilledWhileItsReloadStillLoadsCountsOnce)
{
    std::atomic<int> answered { 0 };
    api->handle(kStartPath, [&](const httplib::Request&, httplib::Response& response) {
        // Every reload waits for the server long enough for the test to kill its renderer.
        if (answered++ > 0)
            std::this_thread::sleep_for(4s);
        response.set_content(kWorkPage, "text/html");
    });
    api->page("/loaded", "");
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s)) << clientLog();

    pid_t renderer = 0;
    for (int reload = 1; reload <= 3; ++reload) {
        ASSERT_TRUE(WaitUntil([&] { return (renderer = client.renderer()) != 0; }, 30s)) << TreeText(client);
        const size_t starts = api->requestsFor(kStartPath).size();
        ASSERT_EQ(::kill(renderer, SIGKILL), 0);
        ASSERT_TRUE(WaitUntil([&] { return api->requestsFor(kStartPath).size() > starts; }, 30s))
            << "reload " << reload << "\n" << clientLog();
    }
    // The third reload still waits for its answer: its renderer dies too, the fourth in a row.
    const size_t starts = api->requestsFor(kStartPath).size();
    ASSERT_TRUE(WaitUntil([&] { return (renderer = client.renderer()) != 0; }, 30s)) << TreeText(client);
    ASSERT_EQ(::kill(renderer, SIGKILL), 0);
    ASSERT_FALSE(display->waitForWindow("^页面已停止运行$", 30s).empty()) << clientLog();
    EXPECT_EQ(api->requestsFor(kStartPath).size(), starts) << "no fourth reload";
}

// ^A start that hangs

// A host that takes the request and never answers, for as long as the test lasts (bounded).
struct SilentHost {
    LoopbackServer server;
    std::atomic<bool> released { false };

    SilentHost()
    {
        server.setFallback([this](const httplib::Request&, httplib::Response& response) {
            WaitUntil([this] { return released.load(); }, 90s, 100ms);
            response.status = 503;
        });
    }
    ~SilentHost() { released = true; }
};

// The service hosts on the test's server, but the ones named, which go to the ports given.
HostRules ServiceHostRulesExcept(int port, const std::vector<std::pair<std::string, int>>& exceptions)
{
    HostRules rules = ServiceHostRules(port);
    for (auto& [host, hostPort] : rules.mappings) {
        for (const auto& [name, otherPort] : exceptions) {
            if (host == name)
                hostPort = otherPort;
        }
    }
    return rules;
}

TEST_F(ClientTest, ASilentPrimaryHostMovesToTheBackupWithinTheLimit)
{
    SilentHost silent;
    ASSERT_NE(silent.server.port(), 0);
    api->page(kStartPath, "<html><head><title>Backup</title></head><body>backup</body></html>");
    const HostRules rules = ServiceHostRulesExcept(api->port(), { { "api.quelmarsaas.example", silent.server.port() } });
    ASSERT_TRUE(startClient({}, &rules));

    RecordedRequest toPrimary;
    ASSERT_TRUE(silent.server.waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 60s,
                                             &toPrimary))
        << clientLog();
    RecordedRequest toBackup;
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 60s, &toBackup))
        << clientLog();
    silent.released = true;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(toBackup.receivedAt - toPrimary.receivedAt);
    std::cout << "[ figure ] backup asked " << waited.count() << " ms after the primary\n";
    EXPECT_GE(waited, 29s);
    EXPECT_LE(waited, 40s);
    EXPECT_EQ(toBackup.host, "api1.quelmarsaas.example");
    EXPECT_EQ(toBackup.query, kStartQuery);
    EXPECT_FALSE(display->waitForWindow("^Backup$", 30s).empty());
}

TEST_F(ClientTest, ARefusedPrimaryThenASilentBackupMovesOnToTheNextBackup)
{
    // The failed first load ends at once; the backup it moves to is the one that never answers.
    SilentHost silent;
    ASSERT_NE(silent.server.port(), 0);
    api->page(kStartPath, "<html><head><title>Second backup</title></head><body>backup 2</body></html>");
    const HostRules rules = ServiceHostRulesExcept(
        api->port(), { { "api.quelmarsaas.example", UnusedLoopbackPort() }, { "api1.quelmarsaas.example", silent.server.port() } });
    ASSERT_TRUE(startClient({}, &rules));

    ASSERT_TRUE(silent.server.waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 60s))
        << clientLog();
    RecordedRequest toSecondBackup;
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 60s,
                                    &toSecondBackup))
        << clientLog();
    silent.released = true;
    EXPECT_EQ(toSecondBackup.host, "api2.quelmarsaas.example");
    EXPECT_EQ(toSecondBackup.query, kStartQuery);
    EXPECT_FALSE(display->waitForWindow("^Second backup$", 30s).empty());
}

// ^Signals

// First run: stores a cookie and a localStorage item and says so. Later runs: report both.
constexpr const char* kStoringPage = R"html(<html><head><title>Store</title></head><body><script>
const kept = localStorage.getItem('draft');
if (kept === null) {
  document.cookie = 'session=s-42; max-age=86400; path=/';
  localStorage.setItem('draft', 'd-42');
  fetch('/stored');
} else {
  fetch('/report?draft=' + encodeURIComponent(kept));
}
</script></body></html>)html";

// Stores a cookie and a localStorage item, signals a second later and expects an orderly end:
// status 0, no engine process left, and both kept for the next start.
class Signals : public ClientTest {
protected:
    void storeThenSignal(bool wholeGroup)
    {
        api->page(kStartPath, kStoringPage);
        api->page("/stored", "");
        api->page("/report", "");
        ASSERT_TRUE(startClient());
        ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/stored"; }, 60s))
            << clientLog();
        std::this_thread::sleep_for(1s); // written a second before the end, as the fault asks
        // A desktop session's end signals every process of the session, the engine's helpers too.
        ASSERT_EQ(::kill(wholeGroup ? -client.pid() : client.pid(), SIGTERM), 0);
        const Clock::time_point signalledAt = Clock::now();
        EXPECT_EQ(client.waitForExit(30s), 0) << clientLog();
        std::cout << "[ figure ] SIGTERM to exit " << MsSince(signalledAt) << " ms\n";
        EXPECT_TRUE(WaitUntil([] { return LiveEngineProcesses().empty(); }, 10s));

        ASSERT_TRUE(startClient());
        RecordedRequest report;
        ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/report"; }, 60s, &report))
            << clientLog();
        EXPECT_EQ(report.query, "draft=d-42");
        EXPECT_EQ(report.header("Cookie"), "session=s-42");
    }
};

TEST_F(Signals, SigtermToTheClientClosesInOrderKeepingCookiesAndLocalStorage)
{
    storeThenSignal(false);
}

TEST_F(Signals, SigtermToTheWholeProcessGroupClosesInOrderKeepingCookiesAndLocalStorage)
{
    storeThenSignal(true);
}

TEST_F(Signals, SigtermWhileTheExitQuestionIsOpenStillEndsInOrder)
{
    api->page(kStartPath, "<html><head><title>Work</title></head><body>work</body></html>");
    ASSERT_TRUE(startClient());
    const std::string window = display->waitForWindow("^Work$", 60s);
    ASSERT_FALSE(window.empty()) << clientLog();
    ASSERT_TRUE(display->requestClose(window));
    ASSERT_FALSE(display->waitForWindow(kExitQuestionTitle, 20s).empty());
    ASSERT_EQ(::kill(client.pid(), SIGTERM), 0);
    EXPECT_EQ(client.waitForExit(30s), 0) << clientLog();
    EXPECT_TRUE(WaitUntil([] { return LiveEngineProcesses().empty(); }, 10s));
}

// ^Failed downloads

class FailedDownloads : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        m_queue = std::make_unique<DownloadQueue>(*api, kStartPath);
        api->handle("/small", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment; filename=\"data.bin\"");
            response.set_content("small file\n", "application/octet-stream");
        });
        folder = *install / "download";
        fs::create_directories(folder);
    }

    void TearDown() override
    {
        ClientTest::TearDown();
        if (m_mounted)
            RunProgram({ "umount", "-l", folder });
    }

    // A 64 KiB file system on the download folder; false where mounting is not allowed.
    bool mountSmallFolder()
    {
        m_mounted = RunProgram({ "mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder }).exitCode == 0;
        return m_mounted;
    }

    // The download folder read-only (permissions alone would not stop root).
    bool mountReadOnlyFolder()
    {
        m_mounted = RunProgram({ "mount", "--bind", folder, folder }).exitCode == 0;
        return m_mounted && RunProgram({ "mount", "-o", "remount,bind,ro", folder }).exitCode == 0;
    }

    void unmount()
    {
        if (m_mounted && RunProgram({ "umount", folder }).exitCode == 0)
            m_mounted = false;
    }

    void download(const std::string& path) { m_queue->download({ path }); }

    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            found.insert(entry.path().filename().string());
        return found;
    }

    // The failure box appears over the client; its text (copied as a user would) names the file
    // and the reason. The box is dismissed.
    void expectFailureBox(const std::string& reason)
    {
        const std::string box = display->waitForWindow("^下载失败$", 30s);
        ASSERT_FALSE(box.empty()) << clientLog();
        // The box takes the keyboard once the window manager has given it the focus.
        const std::string copied = display->copyBoxText(box, "下载失败");
        EXPECT_NE(copied.find("下载失败\ndata.bin\n" + reason), std::string::npos) << copied;
        ASSERT_TRUE(display->key(box, "Return"));
        EXPECT_TRUE(display->waitForNoWindow("^下载失败$", 10s));
    }

    // The next download of the same name works and keeps the name.
    void expectNextDownloadKeepsTheName()
    {
        download("/small");
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(folder + "/data.bin") == "small file\n"; }, 30s)) << clientLog();
        EXPECT_EQ(names(), std::set<std::string> { "data.bin" });
    }

    std::string folder;

private:
    std::unique_ptr<DownloadQueue> m_queue;
    bool m_mounted = false;
};

TEST_F(FailedDownloads, AFullFolderShowsTheBoxLeavesNoPartialFileAndFreesTheName)
{
    if (!mountSmallFolder())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    api->handle("/big", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"data.bin\"");
        response.set_content(std::string(1 << 20, 'x'), "application/octet-stream");
    });
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/next"; }, 60s)) << clientLog();

    download("/big");
    expectFailureBox("磁盘空间不足");
    EXPECT_TRUE(names().empty()) << *names().begin();
    expectNextDownloadKeepsTheName();
    EXPECT_TRUE(opener->calls().size() <= 1u); // only the small file, never the failed one
}

TEST_F(FailedDownloads, AReadOnlyFolderShowsTheBoxAndTheNameIsFreeOnceTheFolderIsWritable)
{
    if (!mountReadOnlyFolder())
        GTEST_SKIP() << "the download folder cannot be made read-only here";
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/next"; }, 60s)) << clientLog();

    download("/small");
    expectFailureBox("无法写入下载文件夹");
    unmount();
    EXPECT_TRUE(names().empty()) << *names().begin();
    expectNextDownloadKeepsTheName();
}

TEST_F(FailedDownloads, AConnectionCutMidwayShowsTheBoxLeavesNoPartialFileAndFreesTheName)
{
    api->handle("/cut", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"data.bin\"");
        // A megabyte announced, a quarter sent, then the connection closes.
        response.set_content_provider(1 << 20, "application/octet-stream",
                                      [](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset >= (1 << 18))
                                              return false;
                                          const std::string chunk(1 << 16, 'y');
                                          return sink.write(chunk.data(), chunk.size());
                                      });
    });
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/next"; }, 60s)) << clientLog();

    download("/cut");
    expectFailureBox("网络连接中断");
    EXPECT_TRUE(names().empty()) << *names().begin();
    expectNextDownloadKeepsTheName();
}

} // namespace
} // namespace e2e
