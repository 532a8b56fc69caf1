// The client on the real engine: the start page from the mapped primary API host, the runtime
// settings in force, and a clean end (exit code 0, no engine process left).
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <functional>
#include <vector>

namespace e2e {
namespace {

constexpr const char* kPrimaryApiHost = "api.quelmarsaas.example";

class EngineStart : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // The page says it loaded with a request of its own, after its load event.
        api->page(kStartPath, "<html><head><title>E2E Start</title></head><body>起始页"
                              "<script>addEventListener('load', () => fetch('/loaded'));</script></body></html>");
    }
};

TEST_F(EngineStart, LoadsStartPageFromPrimaryHostAndEndsClean)
{
    ASSERT_TRUE(startClient());
    RecordedRequest start;
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 60s, &start))
        << clientLog();
    EXPECT_EQ(start.host, kPrimaryApiHost);
    EXPECT_EQ(start.query, kStartQuery);
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }));
    // The page's title becomes the main window's caption.
    ASSERT_FALSE(display->waitForWindow("^E2E Start$").empty());

    // While it runs, the engine's helpers run below the client: this executable became each of them.
    const auto tree = client.tree();
    const auto helpers = std::count_if(tree.begin(), tree.end(), [](const ProcessInfo& p) {
        return p.commandLine.find("--type=") != std::string::npos;
    });
    EXPECT_GE(helpers, 2) << "expected the zygote and a renderer";
    // The engine's second zygote, for helpers outside the sandbox, is not started: the first load
    // needs none of them.
    for (const ProcessInfo& p : tree)
        EXPECT_EQ(p.commandLine.find("--no-zygote-sandbox"), std::string::npos) << p.commandLine;
    // They were told where the helper is, so none of them loaded the client's code on the way. A
    // helper that has set its process title has written over its environment's strings, so only
    // the environments still readable are checked.
    for (const ProcessInfo& p : tree) {
        if (p.commandLine.find("--type=") == std::string::npos)
            continue;
        const std::string environment = ReadFile("/proc/" + std::to_string(p.pid) + "/environ");
        if (environment.find(std::string("HOME=") + '/') == std::string::npos)
            continue;
        EXPECT_NE(environment.find(std::string("QUELMARSAAS_ENGINE_HELPER=") + '/'), std::string::npos)
            << p.commandLine;
    }

    // The print service's library (and the TLS stack it brings) waits for the first print.
    EXPECT_EQ(ReadFile("/proc/" + std::to_string(client.pid()) + "/maps").find("libcups"), std::string::npos);

    EXPECT_EQ(quitClient("^E2E Start$"), 0) << clientLog();
    EXPECT_TRUE(WaitUntil([] { return LiveEngineProcesses().empty(); }, 20s))
        << LiveEngineProcesses().size() << " engine processes left";
}

// The C library's setenv may free the environment's array under another thread's getenv, so
// the client changes its environment only while it has one thread, and names any later change.
TEST_F(EngineStart, EveryChangeOfTheEnvironmentIsMadeBeforeTheFirstThreadStarts)
{
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s)) << clientLog();
    EXPECT_EQ(quitClient("^E2E Start$"), 0) << clientLog();
    EXPECT_EQ(clientLog().find("The environment was changed"), std::string::npos) << clientLog();
}

TEST_F(EngineStart, RuntimeSettingsTakeEffect)
{
    ASSERT_TRUE(startClient({ "--user-agent=QuelmarsaasE2E/1.0" }));
    RecordedRequest start;
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 60s, &start))
        << clientLog();
    // Locale, do-not-track, and a switch from the client's own command line.
    EXPECT_EQ(start.header("Accept-Language"), "zh-CN");
    EXPECT_EQ(start.header("DNT"), "1");
    EXPECT_EQ(start.header("User-Agent"), "QuelmarsaasE2E/1.0");
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }));
    // The profile's storage and cache are beside the executable.
    EXPECT_TRUE(WaitUntil([&] { return PathExists(*install / "User Data") && PathExists(*install / "cache"); }, 20s));
    // And nothing of the client's lands in the user's own folders.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        if (!entry.is_directory() && entry.path().string().rfind(home + "/runtime", 0) != 0)
            written.push_back(entry.path().string());
    }
    EXPECT_TRUE(written.empty()) << written.front();
    EXPECT_FALSE(PathExists(home + "/.local/share/quelmarsaas"));
    // The preferences Qt WebEngine first writes are in the profile, in the folder named after the
    // application that a later start looks for.
    EXPECT_TRUE(PathExists(*install / "User Data/quelmarsaas/QtWebEngine"));
}

TEST_F(EngineStart, WithNoSessionBusNamedNoneIsLaunchedAndNothingIsLeftBehind)
{
    // As under CI or a bare X session: no bus named, and dbus-x11 installed, whose autolaunch
    // would start a daemon that outlives the client and writes into the home.
    ASSERT_TRUE(PathExists("/usr/bin/dbus-launch")) << "without dbus-x11 this cannot fail";
    ClientProcess::Options options = clientOptions();
    options.sessionBus = false;
    ASSERT_TRUE(client.start(options));
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s)) << clientLog();
    EXPECT_EQ(quitClient("^E2E Start$"), 0) << clientLog();

    // The harness reaps orphans, so a daemon that left the client's tree would still be below.
    EXPECT_TRUE(WaitUntil([] { return LiveEngineProcesses().empty(); }, 20s));
    for (const ProcessInfo& process : ProcessTree(::getpid())) {
        const std::string program = std::filesystem::path(process.commandLine.substr(0, process.commandLine.find(' ')))
                                        .filename()
                                        .string();
        EXPECT_NE(program.rfind("dbus-", 0), 0u) << process.commandLine;
    }
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        if (entry.path().string().rfind(home + "/runtime", 0) != 0 && !entry.is_directory())
            written.push_back(entry.path().string());
    }
    EXPECT_TRUE(written.empty()) << written.front();
    EXPECT_FALSE(PathExists(home + "/.dbus"));
}

TEST_F(EngineStart, SubprocessStartShowsNoWindow)
{
    // The helper the main process names is started straight away; with none named, or one that
    // cannot start, the client's code finds Qt's own.
    const std::string stub = temp->path() + "/helper-stub";
    ASSERT_TRUE(WriteFile(stub, "#!/bin/sh\nprintf '%s\\n' \"$0 $*\" > '" + stub + ".calls'\n", 0755));
    struct Case {
        const char* name;
        std::string helper; // empty: none named
        bool stubRuns;
    };
    const Case cases[] = {
        { "none named", "", false },
        { "named", stub, true },
        { "named but missing", temp->path() + "/no-such-helper", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientProcess::Options options;
        options.executable = install->exePath();
        options.arguments = { "--type=renderer", "--lang=zh-CN" };
        options.display = display->name();
        options.home = home;
        options.logFile = temp->path() + "/client.log";
        if (!c.helper.empty())
            options.environment = { { "QUELMARSAAS_ENGINE_HELPER", c.helper } };
        ASSERT_TRUE(client.start(options));
        // Without the channels the engine gives its subprocesses, the helper gives up at once.
        ASSERT_TRUE(client.waitForExit(30s).has_value()) << clientLog();
        EXPECT_TRUE(display->findWindows(".", false).empty());
        EXPECT_EQ(ReadFile(stub + ".calls"), c.stubRuns ? stub + " --type=renderer --lang=zh-CN\n" : "");
        std::filesystem::remove(stub + ".calls");
    }
}

TEST_F(EngineStart, MissingLocalePackStopsTheStartWithAnErrorBox)
{
    ASSERT_TRUE(install->addDllFolder("zh-CN"));
    ASSERT_TRUE(startClient());
    const std::string box = display->waitForWindow("^Error$", 30s);
    ASSERT_FALSE(box.empty()) << clientLog();
    // The box's text (the missing pack's path) is drawn only; the screenshot keeps it for a reader.
    display->screenshot(temp->path() + "/error-box.png");
    EXPECT_TRUE(display->findWindows("saas|Quelmarsaas").empty());
    ASSERT_TRUE(display->key(box, "Return"));
    EXPECT_EQ(client.waitForExit(30s), 1);
    EXPECT_TRUE(api->requests().empty());
}

// Overwrites the bytes that follow the first occurrence of the marker in the file.
bool OverwriteAfter(const std::string& path, const std::string& marker, const std::string& bytes)
{
    std::string content = ReadFile(path);
    const size_t at = content.find(marker);
    if (at == std::string::npos || at + marker.size() + bytes.size() > content.size())
        return false;
    content.replace(at + marker.size(), bytes.size(), bytes);
    return WriteFile(path, content);
}

// The engine module is loaded once the window is on screen. One that is missing stops the start
// at the file checks, before any window; one that cannot be loaded, or is not this client's
// engine, stops it then: the window goes, the same error box stands alone, nothing is requested.
TEST_F(EngineStart, AnEngineModuleThatCannotBeLoadedStopsTheStartWithAnErrorBox)
{
    namespace fs = std::filesystem;
    const std::string module = *install / "lib/libquelmarsaas_engine.so";
    struct Case {
        const char* name;
        std::function<bool()> spoil;
        const char* logged; // what the client says on its error output; empty: nothing expected
    };
    const std::vector<Case> cases {
        { "missing", [&] { return fs::remove(module); }, "" },
        { "not a library", [&] { return WriteFile(module, "not a library\n"); }, "cannot be loaded" },
        { "another library", [&] { return fs::copy_file("/lib/x86_64-linux-gnu/libz.so.1", module,
                                                        fs::copy_options::overwrite_existing); },
          "is not this program's engine" },
        // As if an upgrade had landed between the loads: the module's copy of the component
        // headers' digest no longer matches the client's.
        { "another build", [&] { return OverwriteAfter(module, "quelmarsaas-engine-interface-", "0000000000000000"); },
          "is from another build" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation fresh(install->folder());
        ASSERT_TRUE(c.spoil());
        ASSERT_TRUE(startClient());
        const std::string box = display->waitForWindow("^Error$", 30s);
        ASSERT_FALSE(box.empty()) << clientLog();
        EXPECT_TRUE(display->findWindows("saas|Quelmarsaas").empty());
        ASSERT_TRUE(display->key(box, "Return"));
        EXPECT_EQ(client.waitForExit(30s), 1);
        EXPECT_NE(clientLog().find(c.logged), std::string::npos) << clientLog();
        EXPECT_TRUE(api->requests().empty());
        EXPECT_TRUE(LiveEngineProcesses().empty());
    }
}

} // namespace
} // namespace e2e
