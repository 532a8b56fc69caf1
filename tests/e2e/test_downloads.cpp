// Downloads on the real engine: every download of the main page lands, without a dialog, in the
// "download" folder beside the executable under a plain name that never replaces a file, and the
// newest finished one is handed to the desktop's opener unless it could run something. A pop-up
// the main page opened downloads as the main page does.
#include "downloader_page.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Bytes a text-only path would mangle.
const std::string kPdfBytes = std::string("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", 15) + std::string("\0\x01\xff\r\n", 5)
    + "1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";

class Downloads : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        m_queue = std::make_unique<DownloadQueue>(*api, kStartPath);
    }

    void serve(const std::string& path, const std::string& disposition, const std::string& bytes,
               const std::string& type = "application/octet-stream")
    {
        api->handle(path, [=](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", disposition);
            response.set_content(bytes, type.c_str());
        });
    }

    void download(std::initializer_list<std::string> paths) { m_queue->download(paths); }

    bool startAndWaitForPage()
    {
        return startClient() && api->waitForRequest([](const RecordedRequest& r) { return r.path == "/next"; }, 60s);
    }

    // The folder as the client names it: beside its executable, links resolved.
    std::string folder() const { return fs::weakly_canonical(*install / "download").string(); }
    std::string savedPath(const std::string& name) const { return folder() + "/" + name; }

    // The file holds exactly these bytes and the engine is no longer writing beside it.
    bool waitForSaved(const std::string& name, const std::string& bytes, std::chrono::milliseconds timeout = 30s) const
    {
        return WaitUntil([&] { return ReadFile(savedPath(name)) == bytes && partialFiles().empty(); }, timeout);
    }

    std::vector<std::string> partialFiles() const
    {
        std::vector<std::string> partial;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder(), error)) {
            if (entry.path().extension() == ".download")
                partial.push_back(entry.path().filename().string());
        }
        return partial;
    }

    std::set<std::string> savedNames() const
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder(), error))
            names.insert(entry.path().filename().string());
        return names;
    }

    bool openerCalledWith(const std::string& path) const
    {
        const auto calls = opener->calls();
        return std::find(calls.begin(), calls.end(), path) != calls.end();
    }

private:
    std::unique_ptr<DownloadQueue> m_queue;
};

TEST_F(Downloads, AttachmentIsSavedBesideTheExecutableAndOpenedOnce)
{
    serve("/report", "attachment; filename=\"报表.pdf\"", kPdfBytes, "application/pdf");
    ASSERT_FALSE(PathExists(*install / "download"));
    // The strip's cell for the file is read as a screen reader reads it.
    AccessibilityBus bus;
    ASSERT_TRUE(bus.started()) << bus.startError();
    for (const auto& variable : bus.clientEnvironment())
        clientEnvironment.push_back(variable);
    ASSERT_TRUE(startAndWaitForPage()) << clientLog();

    download({ "/report" });
    ASSERT_TRUE(waitForSaved("报表.pdf", kPdfBytes)) << clientLog();
    EXPECT_EQ(savedNames(), std::set<std::string> { "报表.pdf" });
    const auto cellShown = [&] { return bus.shows("label", { "报表.pdf  完成" }); };
    EXPECT_TRUE(WaitUntil(cellShown, 10s, 300ms)) << "the finished file's cell was never read";

    // The opener's timer ticks once a second: the call comes on one of the next ticks.
    ASSERT_TRUE(WaitUntil([&] { return !opener->calls().empty(); }, 5s)) << clientLog();
    EXPECT_EQ(opener->calls(), std::vector<std::string> { savedPath("报表.pdf") });
    // A second call would come on the next tick or the one after. The finished cell leaves the
    // strip a few seconds after the end, by when the timer has turned several times: no second one.
    EXPECT_TRUE(WaitUntil([&] { return !cellShown(); }, 30s, 300ms)) << "the finished file's cell stayed";
    EXPECT_EQ(opener->calls(), std::vector<std::string> { savedPath("报表.pdf") });
}

TEST_F(Downloads, ALinkInThePageDownloadsWithoutLeavingThePageOrSwitchingHosts)
{
    serve("/statement", "attachment; filename=\"statement.txt\"", "statement\n", "text/plain");
    ASSERT_TRUE(startAndWaitForPage()) << clientLog();
    download({ "main:/statement" });
    ASSERT_TRUE(waitForSaved("statement.txt", "statement\n")) << clientLog();
    // The page stays and keeps asking; a navigation away, or a switch to a backup host, would
    // have come at once and stopped that.
    const size_t polls = api->requestsFor("/next").size();
    ASSERT_TRUE(WaitUntil([&] { return api->requestsFor("/next").size() >= polls + 5; }, 10s)) << clientLog();
    for (const RecordedRequest& request : api->requests())
        EXPECT_EQ(request.host, "api.quelmarsaas.example") << request.target;
    EXPECT_EQ(api->requestsFor("/statement").size(), 1u);
}

TEST_F(Downloads, ProgramsScriptsAndDesktopEntriesAreSavedButNeverOpened)
{
    const std::string script = "#!/bin/sh\necho installed\n";
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Tool\nExec=sh -c 'touch /tmp/x'\n";
    const std::string program = std::string("MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff\0\0", 16) + "This program cannot be run in DOS mode.\r\n";
    serve("/before", "attachment; filename=\"before.txt\"", "written before\n", "text/plain");
    serve("/script", "attachment; filename=\"setup.sh\"", script, "application/x-sh");
    serve("/entry", "attachment; filename=\"tool.desktop\"", entry, "application/x-desktop");
    serve("/program", "attachment; filename=\"tool.exe\"", program, "application/x-msdownload");
    serve("/after", "attachment; filename=\"after.txt\"", "written after\n", "text/plain");
    ASSERT_TRUE(startAndWaitForPage()) << clientLog();

    // The timer opens the newest finished file first, so the document that finished with the
    // dangerous ones is opened only once each of them has had its turn.
    download({ "/before", "/script", "/entry", "/program" });
    ASSERT_TRUE(waitForSaved("setup.sh", script)) << clientLog();
    ASSERT_TRUE(waitForSaved("tool.desktop", entry));
    ASSERT_TRUE(waitForSaved("tool.exe", program));
    ASSERT_TRUE(waitForSaved("before.txt", "written before\n"));
    download({ "/after" });
    ASSERT_TRUE(waitForSaved("after.txt", "written after\n"));

    ASSERT_TRUE(WaitUntil([&] { return openerCalledWith(savedPath("after.txt")); }, 10s)) << clientLog();
    ASSERT_TRUE(WaitUntil([&] { return openerCalledWith(savedPath("before.txt")); }, 10s)) << clientLog();
    auto calls = opener->calls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string> { savedPath("after.txt"), savedPath("before.txt") }));
}

TEST_F(Downloads, HostileNamesStayInsideTheDownloadFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/up", "attachment; filename=\"../../evil.txt\"" },
        { "/absolute", "attachment; filename=\"/etc/quelmarsaas-e2e\"" },
        { "/backslash", "attachment; filename=\"..\\\\..\\\\win.ini\"" },
        { "/newline", "attachment; filename*=UTF-8''..%2F%0A..%2Fnl%0Aname.txt" },
        { "/dot", "attachment; filename=\".bashrc\"" },
        { "/dots", "attachment; filename=\"..\"" },
    };
    std::vector<std::string> contents;
    for (const auto& [path, disposition] : cases) {
        contents.push_back(std::string("content of ") + path + "\n");
        serve(path, disposition, contents.back(), "text/plain");
    }
    ASSERT_TRUE(startAndWaitForPage()) << clientLog();
    const auto namesIn = [](const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    };
    std::set<std::string> installBefore = namesIn(install->folder());
    const std::set<std::string> tempBefore = namesIn(temp->path());

    for (const auto& [path, disposition] : cases)
        download({ path });
    // Each arrives under some plain name in the folder, with its own bytes.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::multiset<std::string> saved;
            for (const std::string& name : savedNames())
                saved.insert(ReadFile(savedPath(name)));
            return saved == std::multiset<std::string>(contents.begin(), contents.end()) && partialFiles().empty();
        },
        30s))
        << clientLog();
    for (const std::string& name : savedNames()) {
        SCOPED_TRACE(name);
        EXPECT_NE(name.front(), '.');
        EXPECT_TRUE(std::none_of(name.begin(), name.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == '\\'; }));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(savedPath(name))));
    }

    // Nothing was written beside the folder, above it, or at the absolute path.
    installBefore.insert("download");
    EXPECT_EQ(namesIn(install->folder()), installBefore);
    EXPECT_EQ(namesIn(temp->path()), tempBefore);
    EXPECT_FALSE(PathExists("/etc/quelmarsaas-e2e"));
}

TEST_F(Downloads, SameNameNeverReplacesAFile)
{
    serve("/first", "attachment; filename=\"a.txt\"", "first\n", "text/plain");
    serve("/second", "attachment; filename=\"a.txt\"", "second\n", "text/plain");
    serve("/third", "attachment; filename=\"a.txt\"", "third\n", "text/plain");
    ASSERT_TRUE(startAndWaitForPage()) << clientLog();

    // Two at once: neither is yet on disk when the other is named.
    download({ "/first", "/second" });
    ASSERT_TRUE(WaitUntil([&] { return savedNames() == std::set<std::string> { "a.txt", "a (1).txt" } && partialFiles().empty(); }, 30s))
        << clientLog();
    EXPECT_EQ((std::set<std::string> { ReadFile(savedPath("a.txt")), ReadFile(savedPath("a (1).txt")) }),
              (std::set<std::string> { "first\n", "second\n" }));
    // One more once both are on disk.
    download({ "/third" });
    EXPECT_TRUE(waitForSaved("a (2).txt", "third\n")) << clientLog();
    EXPECT_EQ(savedNames().size(), 3u);
}

TEST_F(Downloads, APopupsDownloadIsTheMainBrowsersAndItsEmptyWindowGoes)
{
    // The usual "export": a pop-up opened straight onto an attachment.
    serve("/export", "attachment; filename=\"导出.csv\"", "a,b\n1,2\n", "text/csv");
    ASSERT_TRUE(startAndWaitForPage()) << clientLog();
    const auto visibleWindows = [&] {
        const std::string ids
            = display->run({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(client.pid()) }).output;
        return std::count(ids.begin(), ids.end(), '\n');
    };
    ASSERT_TRUE(WaitUntil([&] { return visibleWindows() == 1; }, 20s));

    download({ "popup:/export" });
    ASSERT_TRUE(waitForSaved("导出.csv", "a,b\n1,2\n")) << clientLog();
    EXPECT_EQ(savedNames(), std::set<std::string> { "导出.csv" });
    ASSERT_TRUE(WaitUntil([&] { return openerCalledWith(savedPath("导出.csv")); }, 5s)) << clientLog();
    EXPECT_EQ(opener->calls().size(), 1u);
    // The pop-up showed nothing and never would: it has closed, the main window stays.
    EXPECT_TRUE(WaitUntil([&] { return visibleWindows() == 1; }, 10s));
    EXPECT_EQ(api->requestsFor("/export").size(), 1u);
    EXPECT_TRUE(client.running());
}

} // namespace
} // namespace e2e
