// Downloads the user can see, on the real engine: the strip along the bottom of the window while
// a slow download runs, a file kept closed that stays in the strip with its folder button, what
// failed or hard-stopped downloads leave on disk and tell the user, and what a page of another
// host may download: saved and shown as saved, never opened, and more than one only once the
// user allows it.
#include "downloader_page.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The strip's colours as it draws them: the filled part of a bar, its own background and its top edge.
constexpr uint32_t kBarFill = 0x1a73e8;
constexpr uint32_t kStripBackground = 0xf3f5f8;
constexpr uint32_t kStripEdge = 0xc9d0d8;
// The strip's first cell: its left margin and width, and the folder button's place at its right.
constexpr int kCellLeft = 6;
constexpr int kCellWidth = 300;
constexpr int kFolderButtonCentre = kCellLeft + kCellWidth - 22 - 4 - 44;
// The part of the window the strip can take.
constexpr int kStripRows = 80;
constexpr int kStripColumns = 640;

constexpr size_t kSlowSize = 20u << 20;

// The question's cell comes first in the strip; its two buttons sit at its right end.
constexpr int kQuestionWidth = 380;
constexpr int kAnswerButtonWidth = 56;
constexpr int kBlockButtonCentre = kCellLeft + kQuestionWidth - kAnswerButtonWidth / 2;
constexpr int kAllowButtonCentre = kBlockButtonCentre - kAnswerButtonWidth - 4;

// A host outside the service, and a page of it that fetches `count` attachments in hidden
// frames, 150 ms apart, and goes to the address its server's "/back" names once it names one.
constexpr const char* kForeignHost = "foreign.example";
std::string FloodPage(int count)
{
    return "<html><head><title>Flood</title></head><body><script>"
           "let n = 0; const t = setInterval(() => { if (++n > "
        + std::to_string(count)
        + ") { clearInterval(t); return; }"
          " const f = document.createElement('iframe'); f.style.display = 'none';"
          " f.src = '/f/' + n + '.docx'; document.body.appendChild(f); }, 150);"
          "setInterval(() => fetch('/back', { cache: 'no-store' }).then(r => r.text())"
          ".then(to => { if (to) location.href = to; }).catch(() => {}), 200);"
          "</script></body></html>";
}

// The attachments a page of the foreign host fetched ("/f/<name>"), its other requests left out.
size_t AttachmentFetches(const LoopbackServer& foreign)
{
    const std::vector<RecordedRequest> requests = foreign.requests();
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
                                             [](const RecordedRequest& r) { return r.path.rfind("/f/", 0) == 0; }));
}

class DownloadStrip : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        m_queue = std::make_unique<DownloadQueue>(*api, kStartPath);
        // 20 MB at about 2.5 MB a second; the sending stops once the test is over.
        api->handle("/slow", [this](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment; filename=\"export.csv\"");
            response.set_content_provider(
                kSlowSize, "text/csv", [this](size_t offset, size_t, httplib::DataSink& sink) {
                    if (m_over)
                        return false;
                    std::this_thread::sleep_for(100ms);
                    const std::string chunk(std::min<size_t>(256 << 10, kSlowSize - offset), 'x');
                    return sink.write(chunk.data(), chunk.size());
                });
        });
        api->handle("/small", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment; filename=\"data.bin\"");
            response.set_content("small file\n", "application/octet-stream");
        });
        // A file of a type that is opened once it has finished.
        api->handle("/note", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment; filename=\"note.txt\"");
            response.set_content("a note\n", "text/plain");
        });
    }

    void TearDown() override
    {
        m_over = true;
        ClientTest::TearDown();
    }

    void download(const std::string& path) { m_queue->download({ path }); }

    std::string startAndFindWindow()
    {
        if (!startClient())
            return std::string();
        return display->waitForWindow("^Downloads$", 60s);
    }

    std::string folder() const { return fs::weakly_canonical(*install / "download").string(); }

    // The strip's part of the window as drawn now, and the window's height.
    std::vector<uint32_t> bottom(const std::string& window, int& height) const
    {
        int width = 0;
        if (!display->windowSize(window, width, height))
            return {};
        return display->windowPixels(window, 0, height - kStripRows, std::min(width, kStripColumns), kStripRows);
    }

    size_t count(const std::string& window, uint32_t colour) const
    {
        int height = 0;
        const std::vector<uint32_t> pixels = bottom(window, height);
        return static_cast<size_t>(std::count(pixels.begin(), pixels.end(), colour));
    }

    // The window row of the strip's top edge; -1 while there is none.
    int stripTop(const std::string& window) const
    {
        int height = 0;
        const std::vector<uint32_t> pixels = bottom(window, height);
        const int columns = static_cast<int>(pixels.size()) / kStripRows;
        for (int row = 0; row < kStripRows && columns > 0; ++row) {
            if (pixels[static_cast<size_t>(row) * columns + 20] == kStripEdge)
                return height - kStripRows + row;
        }
        return -1;
    }

    // The question's cell is drawn: its block button stands where the strip otherwise shows only
    // its background (the cell of one saved file ends before it).
    bool questionShown(const std::string& window) const
    {
        const int top = stripTop(window);
        int width = 0;
        int height = 0;
        if (top < 0 || !display->windowSize(window, width, height) || height - top < 8)
            return false;
        const std::vector<uint32_t> pixels = display->windowPixels(window, kBlockButtonCentre - 4, top + 3, 9, height - top - 6);
        const size_t drawn = static_cast<size_t>(
            std::count_if(pixels.begin(), pixels.end(), [](uint32_t pixel) { return pixel != kStripBackground; }));
        return !pixels.empty() && drawn * 2 > pixels.size();
    }

    // The one failure box's text; the box is then dismissed.
    std::string failureBoxText()
    {
        const std::string box = display->waitForWindow("^下载失败$", 30s);
        if (box.empty())
            return std::string();
        const std::string copied = display->copyBoxText(box, "下载失败");
        display->key(box, "Return");
        display->waitForNoWindow("^下载失败$", 10s);
        return copied;
    }

    // Finished files in the download folder, by name (partial files left out).
    std::set<std::string> finished() const
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder(), error)) {
            if (entry.path().extension() != ".download")
                names.insert(entry.path().filename().string());
        }
        return names;
    }

    size_t partials() const
    {
        size_t count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder(), error))
            count += entry.path().extension() == ".download";
        return count;
    }

    // The regular files anywhere in the test's folder (installation, profile, home) in a place
    // `placed` takes whose content `holds` takes (read only for the files placed so).
    std::vector<std::string> filesWhere(const std::function<bool(const fs::path&)>& placed,
                                        const std::function<bool(const std::string&)>& holds) const
    {
        std::vector<std::string> found;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(temp->path(), fs::directory_options::skip_permission_denied,
                                                        error);
             it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (error)
                break;
            if (it->is_regular_file(error) && placed(it->path()) && holds(ReadFile(it->path().string())))
                found.push_back(it->path().string());
        }
        return found;
    }

    // Files in the client's folder of held downloads that hold a whole attachment of the foreign
    // host; `any` counts every file there, partial ones too.
    size_t heldFiles(bool any = false) const
    {
        return filesWhere([](const fs::path& path) { return path.parent_path().filename() == "held-downloads"; },
                          [any](const std::string& content) {
                              return any
                                  || (content.rfind("PK\x03\x04 contents of ", 0) == 0 && content.size() > 5
                                      && content.compare(content.size() - 5, 5, ".docx") == 0);
                          })
            .size();
    }

    // A server for kForeignHost whose "/f/<name>" answers an attachment of that name and whose
    // "/back" sends its page back to the service once the test says so (see
    // expectOnlyTheServicesFileOpened); the start page goes to its page at `path`.
    HostRules startOnForeignPage(LoopbackServer& foreign, const std::string& path, const std::string& html)
    {
        foreign.page(path, html);
        routeBack(foreign);
        foreign.setFallback([](const httplib::Request& request, httplib::Response& response) {
            if (request.path.rfind("/f/", 0) != 0) {
                response.status = 404;
                return;
            }
            const std::string name = request.path.substr(3);
            response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
            response.set_content("PK\x03\x04 contents of " + name, "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
        });
        api->page(kStartPath, "<html><body><script>location.href = 'http://" + std::string(kForeignHost) + path
                                  + "';</script></body></html>");
        HostRules rules = ServiceHostRules(api->port());
        rules.map(kForeignHost, foreign.port());
        return rules;
    }

    // The foreign server's "/back": empty until the test names the address its page goes to.
    void routeBack(LoopbackServer& foreign)
    {
        foreign.handle("/back", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(m_backLock);
            response.set_header("Cache-Control", "no-store");
            response.set_content(m_back, "text/plain");
        });
    }

    // Ends a check that nothing of another host was opened. The main page, on the foreign host,
    // comes back to a page of the service that downloads a file of its own, which is opened at the
    // opener's next turn. Its cell leaves the strip a few seconds after it finished, and the
    // opener's timer has turned several times by then: by that event nothing else was opened.
    void expectOnlyTheServicesFileOpened(const AccessibilityBus& bus)
    {
        api->page("/sentinel", "<html><head><title>Sentinel</title></head><body>"
                               "<iframe style='display:none' src='/note'></iframe></body></html>");
        {
            std::lock_guard<std::mutex> lock(m_backLock);
            m_back = "http://" + ServiceHosts().front() + "/sentinel";
        }
        const std::string opened = folder() + "/note.txt";
        ASSERT_TRUE(WaitUntil([&] { return !opener->calls().empty(); }, 60s)) << clientLog();
        EXPECT_EQ(opener->calls(), std::vector<std::string> { opened });
        const auto shown = [&] { return bus.shows("label", { "note.txt  完成" }); };
        EXPECT_TRUE(WaitUntil(shown, 10s, 300ms)) << "the opened file's cell was never read";
        EXPECT_TRUE(WaitUntil([&] { return !shown(); }, 30s, 300ms)) << "the opened file's cell stayed";
        EXPECT_EQ(opener->calls(), std::vector<std::string> { opened });
    }

    std::atomic<bool> m_over { false }; // the test is over: servers stop sending
    std::atomic<bool> m_cut { false };

private:
    std::unique_ptr<DownloadQueue> m_queue;
    std::mutex m_backLock;
    std::string m_back; // guarded by m_backLock
};

TEST_F(DownloadStrip, ASlowDownloadShowsARisingBarThatGoesOnceItHasEnded)
{
    const std::string window = startAndFindWindow();
    ASSERT_FALSE(window.empty()) << clientLog();
    EXPECT_EQ(count(window, kStripBackground), 0u) << "nothing is drawn before a download";

    download("/slow");
    const std::string saved = folder() + "/export.csv";
    std::vector<size_t> fills;
    bool partialSeen = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const size_t fill = count(window, kBarFill);
            if (fill > 0 && (fills.empty() || fill != fills.back()))
                fills.push_back(fill);
            partialSeen = partialSeen || PathExists(saved + ".download");
            return fs::exists(saved) && fs::file_size(saved) == kSlowSize;
        },
        90s, 150ms))
        << clientLog();
    // The bar filled step by step while the bytes came, never going back.
    EXPECT_GE(fills.size(), 3u);
    EXPECT_TRUE(std::is_sorted(fills.begin(), fills.end()));
    // The engine wrote beside the target under its partial name, as the shell expects.
    EXPECT_TRUE(partialSeen);

    // A few seconds after the end the strip is gone, and nothing of it is left drawn.
    EXPECT_TRUE(WaitUntil([&] { return count(window, kStripBackground) == 0 && count(window, kBarFill) == 0; }, 20s));
    EXPECT_TRUE(WaitUntil([&] { return !opener->calls().empty(); }, 10s));
    EXPECT_EQ(opener->calls(), std::vector<std::string> { saved });
}

TEST_F(DownloadStrip, AFileKeptClosedStaysInTheStripAndItsButtonOpensTheFolder)
{
    api->handle("/script", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"setup.sh\"");
        response.set_content("#!/bin/sh\necho installed\n", "application/x-sh");
    });
    // The kept cell's words are read as a screen reader reads them.
    AccessibilityBus bus;
    ASSERT_TRUE(bus.started()) << bus.startError();
    for (const auto& variable : bus.clientEnvironment())
        clientEnvironment.push_back(variable);
    const std::string window = startAndFindWindow();
    ASSERT_FALSE(window.empty()) << clientLog();
    download("/script");
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(folder() + "/setup.sh") == "#!/bin/sh\necho installed\n"; }, 30s))
        << clientLog();
    // A file that is opened finishes after it. Once that one's cell has gone, as finished
    // downloads go, the kept one is still there.
    download("/note");
    const auto labelled = [&](const std::string& text) { return bus.shows("label", { text }); };
    EXPECT_TRUE(WaitUntil([&] { return labelled("note.txt  完成"); }, 30s, 300ms)) << clientLog();
    EXPECT_TRUE(WaitUntil([&] { return !labelled("note.txt  完成"); }, 30s, 300ms)) << clientLog();
    EXPECT_TRUE(labelled("已保存: setup.sh"));
    EXPECT_EQ(opener->calls(), std::vector<std::string> { folder() + "/note.txt" });
    const int top = stripTop(window);
    ASSERT_GE(top, 0) << "no strip drawn";
    std::vector<std::string> buttons;
    EXPECT_TRUE(WaitUntil(
        [&] {
            buttons = bus.names("push button");
            return std::find(buttons.begin(), buttons.end(), "打开文件夹") != buttons.end();
        },
        30s, 500ms))
        << "buttons read: " << buttons.size();
    int width = 0;
    int height = 0;
    ASSERT_TRUE(display->windowSize(window, width, height));
    ASSERT_TRUE(display->click(window, kFolderButtonCentre, (top + height) / 2));
    ASSERT_TRUE(WaitUntil([&] { return opener->calls().size() > 1; }, 10s)) << clientLog();
    EXPECT_EQ(opener->calls(), (std::vector<std::string> { folder() + "/note.txt", folder() }));
    EXPECT_GE(stripTop(window), 0) << "the strip stays until the user closes it";
}

// ^What a page of another host may download

TEST_F(DownloadStrip, AnotherHostsDownloadsAreSavedShownAsSavedAndNeverOpened)
{
    LoopbackServer foreign(LoopbackServer::Http());
    // The service's own page sends one download elsewhere, as a redirect does.
    api->handle("/moved", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(std::string("http://") + kForeignHost + "/f/moved.pdf");
    });
    AccessibilityBus bus;
    ASSERT_TRUE(bus.started()) << bus.startError();
    for (const auto& variable : bus.clientEnvironment())
        clientEnvironment.push_back(variable);
    HostRules rules = ServiceHostRules(api->port());
    rules.map(kForeignHost, foreign.port());
    foreign.page("/one", FloodPage(1));
    routeBack(foreign);
    foreign.setFallback([](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.path.substr(request.path.rfind('/') + 1);
        response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
        response.set_content("%PDF-1.4\n%%EOF\n", "application/pdf");
    });
    ASSERT_TRUE(startClient({}, &rules));
    const std::string window = display->waitForWindow("^Downloads$", 60s);
    ASSERT_FALSE(window.empty()) << clientLog();
    download("/moved");
    ASSERT_TRUE(WaitUntil([&] { return finished().count("moved.pdf") == 1; }, 30s)) << clientLog();
    // Then the page itself goes to the other host, which downloads one file of its own.
    download(std::string("main:http://") + kForeignHost + "/one");
    ASSERT_TRUE(WaitUntil([&] { return finished().count("1.docx") == 1; }, 60s)) << clientLog();
    std::vector<std::string> labels;
    EXPECT_TRUE(WaitUntil(
        [&] {
            labels = bus.names("label");
            return std::find(labels.begin(), labels.end(), "已保存: moved.pdf") != labels.end()
                && std::find(labels.begin(), labels.end(), "已保存: 1.docx") != labels.end();
        },
        60s, 1s))
        << "labels read: " << labels.size();
    EXPECT_TRUE(opener->calls().empty()) << opener->calls().front();
    expectOnlyTheServicesFileOpened(bus);
}

class ForeignFlood : public DownloadStrip, public ::testing::WithParamInterface<bool> {};

TEST_P(ForeignFlood, OneIsSavedTheRestWaitBehindOneQuestionAndTheAnswerIsCarriedOut)
{
    const bool allow = GetParam();
    constexpr int kFiles = 20;
    LoopbackServer foreign(LoopbackServer::Http());
    const HostRules rules = startOnForeignPage(foreign, "/flood", FloodPage(kFiles));
    AccessibilityBus bus;
    ASSERT_TRUE(bus.started()) << bus.startError();
    for (const auto& variable : bus.clientEnvironment())
        clientEnvironment.push_back(variable);
    ASSERT_TRUE(startClient({}, &rules));
    const std::string window = display->waitForWindow("^Flood$", 60s);
    ASSERT_FALSE(window.empty()) << clientLog();

    // Every frame asked; the first download went through and the others wait.
    const std::string question = std::string(kForeignHost) + " 想要下载多个文件";
    ASSERT_TRUE(WaitUntil([&] { return AttachmentFetches(foreign) >= kFiles; }, 60s)) << clientLog();
    std::vector<std::string> labels;
    ASSERT_TRUE(WaitUntil(
        [&] {
            labels = bus.names("label");
            return std::find(labels.begin(), labels.end(), question) != labels.end();
        },
        30s, 500ms))
        << clientLog();
    // The ones that wait have come whole into the client's own folder, and none into the
    // download folder.
    EXPECT_TRUE(WaitUntil([&] { return heldFiles() == kFiles - 1; }, 30s)) << heldFiles() << " held\n" << clientLog();
    EXPECT_EQ(finished(), std::set<std::string> { "1.docx" });
    EXPECT_EQ(partials(), 0u);
    EXPECT_TRUE(opener->calls().empty());

    const int top = stripTop(window);
    ASSERT_GE(top, 0) << "no strip drawn";
    int width = 0;
    int height = 0;
    ASSERT_TRUE(display->windowSize(window, width, height));
    const size_t asked = AttachmentFetches(foreign);
    ASSERT_TRUE(display->click(window, allow ? kAllowButtonCentre : kBlockButtonCentre, (top + height) / 2));
    if (allow) {
        // The ones that waited are saved from the transfers they started with: nothing is asked again.
        EXPECT_TRUE(WaitUntil([&] { return finished().size() == kFiles && partials() == 0; }, 60s))
            << finished().size() << " files\n" << clientLog();
        EXPECT_EQ(AttachmentFetches(foreign), asked);
        EXPECT_EQ(heldFiles(true), 0u);
    } else {
        // The question goes, and so does all that waited on it; nothing more is fetched or written.
        EXPECT_TRUE(WaitUntil(
            [&] {
                labels = bus.names("label");
                return std::find(labels.begin(), labels.end(), question) == labels.end() && heldFiles(true) == 0;
            },
            30s, 300ms))
            << heldFiles(true) << " held\n" << clientLog();
        EXPECT_EQ(AttachmentFetches(foreign), asked);
        EXPECT_EQ(partials(), 0u);
        EXPECT_EQ(finished(), std::set<std::string> { "1.docx" });
    }
    // None of them is ever opened.
    expectOnlyTheServicesFileOpened(bus);
    EXPECT_EQ(AttachmentFetches(foreign), asked);
}

INSTANTIATE_TEST_SUITE_P(DownloadStrip, ForeignFlood, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Allowed" : "Blocked"; });

// A page of another host whose exports answer POSTs: "/export" takes the form's token and answers
// only a POST, with a file that is the token's own. Its second export waits behind the question.
constexpr size_t kExportSize = 1 << 20;
constexpr size_t kExportFirstPart = 64 << 10;
constexpr const char* kExportsPage = R"html(<html><head><title>Exports</title></head><body>
<iframe name="a" style="display:none"></iframe><iframe name="b" style="display:none"></iframe>
<form id="fa" method="post" action="/export" target="a"><input type="hidden" name="token" value="A"></form>
<form id="fb" method="post" action="/export" target="b"><input type="hidden" name="token" value="B"></form>
<script>
document.getElementById('fa').submit();
setTimeout(() => document.getElementById('fb').submit(), 1000);
</script></body></html>)html";

std::string ExportFor(const std::string& token)
{
    const std::string head = "export for " + token + "\n";
    return head + std::string(kExportSize - head.size(), token.empty() ? '-' : token[0]);
}

struct HeldExportCase {
    const char* name;
    bool allow;
    bool endsBeforeTheAnswer; // the held transfer has ended when the user answers
};

class HeldExport : public DownloadStrip, public ::testing::WithParamInterface<HeldExportCase> {
protected:
    // Files anywhere in the test's folder outside the download folder whose content starts with
    // `prefix`.
    std::vector<std::string> elsewhere(const std::string& prefix) const
    {
        const fs::path downloads = folder();
        return filesWhere([&](const fs::path& path) { return path.parent_path() != downloads; },
                          [&](const std::string& content) { return content.compare(0, prefix.size(), prefix) == 0; });
    }
};

TEST_P(HeldExport, TheAnswerCarriesOutTheTransferThatWaitedAndAsksTheServerNothingMore)
{
    const HeldExportCase& held = GetParam();
    LoopbackServer foreign(LoopbackServer::Http());
    const HostRules rules = startOnForeignPage(foreign, "/exports", kExportsPage);
    // B's file comes in part; the rest only once the test lets it, one byte at a time meanwhile so
    // that the server sees when the client has let the connection go.
    std::atomic<bool> release { held.endsBeforeTheAnswer };
    std::atomic<bool> connectionGone { false };
    foreign.handle("/export", [&](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "POST") {
            response.status = 405;
            response.set_content("POST only\n", "text/plain");
            return;
        }
        const std::string token = request.body.rfind("token=", 0) == 0 ? request.body.substr(6) : std::string();
        const bool slow = token == "B";
        response.set_header("Content-Disposition", "attachment; filename=\"export.csv\"");
        response.set_content_provider(
            kExportSize, "text/csv",
            [&, slow, content = ExportFor(token)](size_t offset, size_t, httplib::DataSink& sink) {
                size_t length = content.size() - offset;
                if (slow && offset >= kExportFirstPart && !release && !m_over) {
                    std::this_thread::sleep_for(50ms);
                    length = 1;
                } else if (slow && offset < kExportFirstPart) {
                    length = kExportFirstPart - offset;
                }
                length = std::min<size_t>(length, 64 << 10);
                if (!sink.write(content.data() + offset, length)) {
                    connectionGone = true;
                    return false;
                }
                return true;
            });
    });
    ASSERT_TRUE(startClient({}, &rules));
    const std::string window = display->waitForWindow("^Exports$", 60s);
    ASSERT_FALSE(window.empty()) << clientLog();

    // The first export is saved; the second is asked about, and meanwhile goes on out of the
    // download folder.
    const std::string first = ExportFor("A");
    const std::string second = ExportFor("B");
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(folder() + "/export.csv") == first; }, 60s)) << clientLog();
    ASSERT_TRUE(WaitUntil([&] { return questionShown(window); }, 30s)) << clientLog();
    const std::string heldPrefix = held.endsBeforeTheAnswer ? second : second.substr(0, kExportFirstPart);
    EXPECT_TRUE(WaitUntil([&] { return elsewhere(heldPrefix).size() == 1; }, 30s)) << clientLog();
    EXPECT_EQ(finished(), std::set<std::string> { "export.csv" });
    EXPECT_EQ(partials(), 0u);

    const int top = stripTop(window);
    ASSERT_GE(top, 0) << "no strip drawn";
    int width = 0;
    int height = 0;
    ASSERT_TRUE(display->windowSize(window, width, height));
    ASSERT_TRUE(display->click(window, held.allow ? kAllowButtonCentre : kBlockButtonCentre, (top + height) / 2));
    if (held.allow) {
        // The answer the server gave to B's POST, under the name the download would have had
        // beside the first, shown as saved.
        release = true;
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(folder() + "/export (1).csv") == second && partials() == 0; }, 60s))
            << clientLog();
        EXPECT_EQ(finished(), (std::set<std::string> { "export.csv", "export (1).csv" }));
    } else {
        if (!held.endsBeforeTheAnswer) {
            EXPECT_TRUE(WaitUntil([&] { return connectionGone.load(); }, 30s)) << "the transfer went on";
        }
        EXPECT_TRUE(WaitUntil([&] { return elsewhere(heldPrefix.substr(0, 16)).empty(); }, 30s))
            << elsewhere(heldPrefix.substr(0, 16)).front();
        EXPECT_EQ(finished(), std::set<std::string> { "export.csv" });
        EXPECT_EQ(partials(), 0u);
    }
    // Nothing of B is left outside the download folder, and the server was asked twice, by POST.
    EXPECT_TRUE(elsewhere(heldPrefix.substr(0, 16)).empty());
    const std::vector<RecordedRequest> exports = foreign.requestsFor("/export");
    ASSERT_EQ(exports.size(), 2u);
    EXPECT_EQ(exports[0].method + " " + exports[0].body, "POST token=A");
    EXPECT_EQ(exports[1].method + " " + exports[1].body, "POST token=B");
    EXPECT_TRUE(opener->calls().empty());
}

INSTANTIATE_TEST_SUITE_P(DownloadStrip, HeldExport,
                         ::testing::Values(HeldExportCase { "AllowedAfterItEnded", true, true },
                                           HeldExportCase { "AllowedWhileItRuns", true, false },
                                           HeldExportCase { "BlockedAfterItEnded", false, true },
                                           HeldExportCase { "BlockedWhileItRuns", false, false }),
                         [](const ::testing::TestParamInfo<HeldExportCase>& info) { return info.param.name; });

TEST_F(DownloadStrip, PartialFilesOfAHardStopGoAtTheNextStartAndNothingElse)
{
    // A file the server names in the engine's partial form is saved under another name.
    api->handle("/named", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"x.download\"");
        response.set_content("a finished file\n", "application/octet-stream");
    });
    ASSERT_FALSE(startAndFindWindow().empty()) << clientLog();
    download("/named");
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(folder() + "/x_download") == "a finished file\n"; }, 60s)) << clientLog();
    EXPECT_FALSE(PathExists(folder() + "/x.download"));
    download("/slow");
    const std::string partial = folder() + "/export.csv.download";
    ASSERT_TRUE(WaitUntil([&] { return PathExists(partial); }, 60s)) << clientLog();
    ASSERT_EQ(::kill(client.pid(), SIGKILL), 0);
    ASSERT_TRUE(client.waitForExit(30s));
    client.terminate();
    m_over = true;
    ASSERT_TRUE(PathExists(partial)) << "the hard stop left its part";
    WriteFile(folder() + "/notes.txt", "the user's\n");
    WriteFile(folder() + "/../beside.download", "not in the download folder\n");
    // The user's own file of that form, and another client's part in a folder both use.
    WriteFile(folder() + "/x.download", "the user's own x.download\n");
    WriteFile(folder() + "/other.zip.download", "another client's part\n");

    m_over = false;
    ASSERT_FALSE(startAndFindWindow().empty()) << clientLog();
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(partial); }, 30s)) << clientLog();
    EXPECT_EQ(ReadFile(folder() + "/notes.txt"), "the user's\n");
    EXPECT_TRUE(PathExists(folder() + "/../beside.download"));
    EXPECT_EQ(ReadFile(folder() + "/x.download"), "the user's own x.download\n");
    EXPECT_EQ(ReadFile(folder() + "/other.zip.download"), "another client's part\n");
    EXPECT_EQ(ReadFile(folder() + "/x_download"), "a finished file\n");
}

TEST_F(DownloadStrip, AFolderThatCannotBeMadeShowsTheFailureBoxWithItsReason)
{
    // A file stands where the download folder would be made.
    WriteFile(*install / "download", "not a folder\n");
    ASSERT_FALSE(startAndFindWindow().empty()) << clientLog();
    download("/small");
    const std::string text = failureBoxText();
    EXPECT_NE(text.find("下载失败\ndata.bin\n无法创建下载文件夹\n" + folder()), std::string::npos)
        << text << clientLog();
    EXPECT_EQ(ReadFile(*install / "download"), "not a folder\n");
}

TEST_F(DownloadStrip, AFailureNeverRemovesAFileTheUserPutUnderTheFinalName)
{
    api->handle("/cut", [this](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"data.bin\"");
        // A megabyte announced; a quarter sent, then the connection closes once the test says so.
        response.set_content_provider(
            1 << 20, "application/octet-stream", [this](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset >= (1 << 18)) {
                    WaitUntil([&] { return m_cut.load() || m_over.load(); }, 60s);
                    return false;
                }
                const std::string chunk(1 << 16, 'y');
                return sink.write(chunk.data(), chunk.size());
            });
    });
    ASSERT_FALSE(startAndFindWindow().empty()) << clientLog();
    download("/cut");
    const std::string target = folder() + "/data.bin";
    ASSERT_TRUE(WaitUntil([&] { return PathExists(target + ".download"); }, 60s)) << clientLog();
    // Meanwhile the user saves a file of their own under that name.
    WriteFile(target, "the user's own\n");
    m_cut = true;
    const std::string text = failureBoxText();
    EXPECT_NE(text.find("下载失败\ndata.bin\n网络连接中断"), std::string::npos) << text << clientLog();
    EXPECT_EQ(ReadFile(target), "the user's own\n");
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(target + ".download"); }, 10s));
}

TEST_F(DownloadStrip, FailuresOfTheMomentShareOneBoxAboveTheClientOnly)
{
    // A 64 KiB file system on the download folder: two downloads of a megabyte both fail on it.
    const std::string downloads = *install / "download";
    fs::create_directories(downloads);
    if (RunProgram({ "mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", downloads }).exitCode != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here";
    struct Unmount {
        std::string path;
        ~Unmount() { RunProgram({ "umount", "-l", path }); }
    } unmount { downloads };
    for (const std::string name : { "first.bin", "second.bin" }) {
        api->handle("/" + name, [name](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
            response.set_content(std::string(1 << 20, 'z'), "application/octet-stream");
        });
    }
    ASSERT_FALSE(startAndFindWindow().empty()) << clientLog();
    download("/first.bin");
    download("/second.bin");

    // One box, which belongs to the client's window and is not kept above other applications,
    // lists both.
    const std::string box = display->waitForWindow("^下载失败$", 30s);
    ASSERT_FALSE(box.empty()) << clientLog();
    const ProgramResult properties = display->run({ "xprop", "-id", box, "WM_TRANSIENT_FOR", "_NET_WM_STATE" });
    EXPECT_NE(properties.output.find("window id # "), std::string::npos) << properties.output;
    EXPECT_EQ(properties.output.find("_NET_WM_STATE_ABOVE"), std::string::npos) << properties.output;
    std::string text;
    EXPECT_TRUE(WaitUntil(
        [&] {
            text = display->copyBoxText(box, "下载失败");
            // Each with the reason the engine gave (the disk, or the file that could not be written).
            return text.find("\nfirst.bin\n") != std::string::npos && text.find("\nsecond.bin\n") != std::string::npos;
        },
        30s, 500ms))
        << text << clientLog();
    EXPECT_EQ(display->findWindows("^下载失败$").size(), 1u);
    display->key(box, "Return");
    EXPECT_TRUE(display->waitForNoWindow("^下载失败$", 10s));
    client.terminate();
}

// ^Free space under the profile

TEST_F(DownloadStrip, AProfileOnANearlyFullDiskIsToldOnceAtStart)
{
    // The profile on a 32 MiB file system of its own: less than the warning's limit is free.
    const std::string profile = *install / "User Data";
    fs::create_directories(profile);
    if (RunProgram({ "mount", "-t", "tmpfs", "-o", "size=32m", "tmpfs", profile }).exitCode != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here";
    struct Unmount {
        std::string path;
        ~Unmount() { RunProgram({ "umount", "-l", path }); }
    } unmount { profile };

    ASSERT_FALSE(startAndFindWindow().empty()) << clientLog();
    const std::string box = display->waitForWindow("^磁盘空间不足$", 30s);
    ASSERT_FALSE(box.empty()) << clientLog();
    const std::string copied = display->copyBoxText(box, "可用空间");
    EXPECT_NE(
        copied.find("磁盘空间不足\n" + fs::weakly_canonical(profile).string() + "\n可用空间: "), std::string::npos)
        << copied;
    // It does not block: the page goes on asking its server while the box is up.
    const size_t polls = api->requestsFor("/next").size();
    EXPECT_TRUE(WaitUntil([&] { return api->requestsFor("/next").size() >= polls + 5; }, 20s));
    ASSERT_TRUE(display->key(box, "Return"));
    EXPECT_TRUE(display->waitForNoWindow("^磁盘空间不足$", 10s));
    client.terminate();
}

} // namespace
} // namespace e2e
