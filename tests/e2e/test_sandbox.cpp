// The page sandbox on the real engine: for an unprivileged user on a system that lets that user
// make namespaces, the pages run in a user namespace of their own and everything still works
// (a load, a switch to a backup host, a download opened, a renderer crash recovered); as root the
// client starts without it and says why.
#include "downloader_page.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <sstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSandboxOffForRoot = "The page sandbox is off: the client runs as root.";

std::string UserNamespaceOf(pid_t pid)
{
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/user", error).string();
}

// A line of /proc/<pid>/status ("Seccomp:\t2" while a system call filter is in force).
std::string StatusLine(pid_t pid, const std::string& key)
{
    std::istringstream lines(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key, 0) == 0)
            return line;
    }
    return std::string();
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class Sandbox : public ClientTest {
protected:
    // The start page downloads what the test queues and reports each load; it comes only from the
    // first backup host, as the primary refuses the connection.
    void serveStartPageBehindARefusingPrimary()
    {
        queue = std::make_unique<DownloadQueue>(*api, "/downloads");
        api->page(kStartPath, "<html><head><title>Work</title></head><body><script>"
                              "addEventListener('load', () => { fetch('/loaded');"
                              " const f = document.createElement('iframe'); f.src = '/downloads';"
                              " document.body.appendChild(f); });</script></body></html>");
        api->page("/loaded", "");
        api->handle("/report", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment; filename=\"report.pdf\"");
            response.set_content("%PDF-1.4\n%%EOF\n", "application/pdf");
        });
        rules = ServiceHostRules(api->port());
        rules.mappings.front().second = UnusedLoopbackPort(); // api.quelmarsaas.example
    }

    std::unique_ptr<DownloadQueue> queue;
    HostRules rules;
};

TEST_F(Sandbox, AnUnprivilegedUsersPagesRunInTheirOwnUserNamespaceAndEverythingStillWorks)
{
    runAsUnprivilegedUser();
    // Whether this system gives the user namespaces at all, asked without the client: where it
    // does not (a container that forbids them), there is no sandbox to see.
    std::vector<std::string> probe { "unshare", "--user", "--pid", "--net", "--map-root-user", "true" };
    if (::geteuid() == 0)
        probe.insert(probe.begin(), { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--" });
    const ProgramResult probed = RunProgram(probe);
    if (probed.exitCode != 0)
        GTEST_SKIP() << "this system gives an unprivileged user no user namespaces (" << probed.output
                     << "): there is no sandbox to see";

    serveStartPageBehindARefusingPrimary();
    ASSERT_TRUE(startClient({}, &rules));

    // A load, on the backup host after the primary refused.
    RecordedRequest loaded;
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s, &loaded))
        << clientLog();
    EXPECT_EQ(loaded.host, "api1.quelmarsaas.example");
    const std::string log = clientLog();
    EXPECT_EQ(log.find("The page sandbox is off"), std::string::npos) << log;
    EXPECT_EQ(log.find("No usable sandbox"), std::string::npos) << log;

    // The renderer lives in a user namespace other than the client's.
    pid_t renderer = 0;
    ASSERT_TRUE(WaitUntil([&] { return (renderer = client.renderer()) != 0; }, 30s));
    const std::string clientNamespace = UserNamespaceOf(client.pid());
    const std::string rendererNamespace = UserNamespaceOf(renderer);
    ASSERT_FALSE(clientNamespace.empty());
    ASSERT_FALSE(rendererNamespace.empty());
    EXPECT_NE(rendererNamespace, clientNamespace);
    std::cout << "[ sandbox ] client " << client.pid() << " " << clientNamespace << ", renderer " << renderer << " "
              << rendererNamespace << ", " << StatusLine(renderer, "Seccomp:") << "\n";

    // The profile and the cache are the user's alone.
    for (const char* folder : { "User Data", "cache" }) {
        struct stat info {};
        ASSERT_EQ(::stat((*install / folder).c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }

    // A download is saved and opened.
    queue->download({ "/report" });
    const std::string saved = fs::weakly_canonical(*install / "download").string() + "/report.pdf";
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(saved) == "%PDF-1.4\n%%EOF\n"; }, 30s)) << clientLog();
    EXPECT_TRUE(WaitUntil([&] { return !opener->calls().empty(); }, 10s));

    // A renderer killed from outside comes back with the page.
    const size_t loads = api->requestsFor("/loaded").size();
    ASSERT_EQ(::kill(renderer, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return api->requestsFor("/loaded").size() > loads; }, 60s)) << clientLog();
    pid_t next = 0;
    ASSERT_TRUE(WaitUntil([&] { return (next = client.renderer()) != 0 && next != renderer; }, 30s));
    EXPECT_NE(UserNamespaceOf(next), clientNamespace);
    EXPECT_FALSE(UserNamespaceOf(next).empty());
    EXPECT_EQ(quitClient("^Work$"), 0) << clientLog();
}

TEST_F(Sandbox, AsRootTheClientStartsWithoutItAndSaysWhyOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test runs as an ordinary user";
    serveStartPageBehindARefusingPrimary();
    // A switch that would turn the sandbox off is no harm where it is off anyway: kept, not named.
    ASSERT_TRUE(startClient({ "--no-sandbox" }, &rules));
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s)) << clientLog();
    const std::string log = clientLog();
    EXPECT_EQ(Occurrences(log, kSandboxOffForRoot), 1u) << log;
    EXPECT_EQ(log.find("are not used:"), std::string::npos) << log;
    pid_t renderer = 0;
    ASSERT_TRUE(WaitUntil([&] { return (renderer = client.renderer()) != 0; }, 30s));
    EXPECT_EQ(UserNamespaceOf(renderer), UserNamespaceOf(client.pid()));
    EXPECT_EQ(quitClient("^Work$"), 0) << clientLog();
}

} // namespace
} // namespace e2e
