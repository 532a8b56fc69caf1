// The program entry over the simulated engine: runtime settings in force, subprocess starts,
// start failures, and the order of a whole run.
#include "shell_fixture.h"

#include "app/engine_hardening.h"
#include "app/single_instance.h"
#include "engine/runtime_files.h"
#include "policies/switch_policy.h"
#include "site/service_scope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
// Runs the start-up path against the one shared SimEngine, either in pieces, with
// ConfigureRuntime, StartRuntime and FreeRuntime in that order, or whole through RunEntry. Tests
// build their command line with Args, lay empty engine files where the start looks for them, and
// set failures on the simulator before starting. Results are read back from the simulator's
// runtime calls, the switches and settings it was initialized with, and the message boxes the
// fixture recorded. RunEntry returns when the run has ended, so tests that need its window queue
// their work on a timer beforehand.
struct Args {
    std::vector<std::string> storage;
    // Points into the strings of storage, which therefore must not change afterwards; a copy of
    // the struct would still point at the first one's strings.
    std::vector<char*> argv;
    explicit Args(std::initializer_list<const char*> args)
    {
        for (const char* arg : args)
            storage.emplace_back(arg);
        // A second loop, because storage may move its strings while it grows and pointers taken
        // earlier would dangle.
        for (std::string& arg : storage)
            argv.push_back(arg.data());
        // argv ends with a null as main's does; argc counts storage and so leaves it out.
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(storage.size()); }
};

// Leaves an empty file, making its folders first, since opening a file for writing does not create
// them. An existing file is cut to nothing.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

// A "dll" folder with every resource and locale pack, but for the ones named.
void layEngineFiles(const QString& folder, const QStringList& leaveOut = {})
{
    const QStringList resources { "qtwebengine_resources.pak", "qtwebengine_resources_100p.pak",
                                  "qtwebengine_resources_200p.pak", "icudtl.dat" };
    for (const QString& pack : resources) {
        // Compared by bare file name, so a test leaves out zh-CN.pak without giving the locales
        // folder.
        if (!leaveOut.contains(pack))
            touch(folder + "/dll/" + pack);
    }
    for (const char* locale : kEngineLocales) {
        const QString pack = QString::fromLatin1(locale) + ".pak";
        if (!leaveOut.contains(pack))
            touch(folder + "/dll/locales/" + pack);
    }
}

// Counts hidden windows as well, since Qt lists every top-level widget: a window made but never
// shown would be noticed.
int topLevelShellWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<TMiniBrowserFrm*>(widget) != nullptr;
    return count;
}
} // namespace

class EntryTest : public ::testing::Test {
protected:
    // One simulator for the whole process, so it is reset both before and after each test.
    SimEngine& sim = SimEngine::instance();
    QTemporaryDir install;
    // Declared after install, which its initializer reads. The trailing slash matters, as the
    // names of the subfolders are appended directly.
    QString folder = install.path() + "/";
    std::vector<MessageBoxRequest> boxes;

    void SetUp() override
    {
        sim.reset();
        // Answers every box with yes at once; a real one would wait for a user and stall the run.
        SetMessageBoxHandler([this](const MessageBoxRequest& box) {
            boxes.push_back(box);
            return mrYes;
        });
    }
    void TearDown() override
    {
        // The handler captures this fixture and must be gone before the fixture is.
        SetMessageBoxHandler(nullptr);
        sim.reset();
    }
};

TEST_F(EntryTest, SettingsInForceJoinToTheExecutablesFolder)
{
    Args args { "quelmarsaas" };
    // Absent comes first, because the files laid for the second round stay in the folder.
    for (bool withDll : { false, true }) {
        SCOPED_TRACE(withDll ? "dll present" : "dll absent");
        if (withDll)
            layEngineFiles(install.path());
        ConfigureRuntime(args.argc(), args.argv.data(), folder);
        const TCefRuntimeSettings& s = GlobalCEFApp->Settings();
        // Without the folder both paths stay empty and do not name a place that is not there.
        EXPECT_EQ(s.resources_dir_path, withDll ? folder + "dll" : QString());
        EXPECT_EQ(s.locales_dir_path, withDll ? folder + "dll/locales" : QString());
        EXPECT_EQ(s.cache_path, folder + "cache");
        EXPECT_EQ(s.user_data_path, folder + "User Data");
        EXPECT_EQ(s.log_file, "debug.log");
        EXPECT_EQ(s.log_severity, LOGSEVERITY_DISABLE);
        EXPECT_EQ(s.locale, "zh-CN");
        EXPECT_FALSE(s.check_devtools_resources);
        EXPECT_TRUE(s.multi_threaded_message_loop);
        // Off exactly where the system cannot give the sandbox (as root, for one).
        EXPECT_EQ(s.no_sandbox, !PageSandboxDecision().sandbox);
        if (::geteuid() == 0) {
            EXPECT_TRUE(s.no_sandbox);
        }
        EXPECT_FALSE(s.ignore_certificate_errors);
        EXPECT_FALSE(s.persist_session_cookies);
        EXPECT_EQ(s.remote_debugging_port, 0);
        // The cache and profile folders are left for the engine to make.
        EXPECT_FALSE(QFileInfo::exists(folder + "cache"));
        // Ends each round, so the next one configures a new runtime and does not inherit the
        // settings of this one.
        FreeRuntime();
    }
}

TEST_F(EntryTest, TheEngineGetsTheLayersSwitchesAndTheCommandLines)
{
    // The program's name and the plain word are no switches, and neither appears in the expected
    // list.
    Args args { "quelmarsaas", "--host-resolver-rules=MAP * 127.0.0.1", "plain" };
    ConfigureRuntime(args.argc(), args.argv.data(), folder);
    ASSERT_TRUE(GlobalCEFApp->StartRuntime());
    // Compared as a whole list, so the order counts too: the fixed switches, then the isolation of
    // the service, then what the command line gave.
    EXPECT_EQ(sim.initializedSwitches(),
              (QStringList { "--enable-accelerated-plugins", "--enable-system-flash", "--enable-media-stream=1",
                             "--enable-speech-input=1", "--disable-gpu", "--disable-gpu-compositing",
                             QString::fromStdString(ServiceIsolationSwitch()),
                             "--host-resolver-rules=MAP * 127.0.0.1" }));
    EXPECT_EQ(sim.initializedSettings().locale, "zh-CN");
    // Has to come before the check on the calls, as it is what adds the shutdown.
    FreeRuntime();
    EXPECT_EQ(sim.runtimeCalls(), (std::vector<std::string> { "load", "initialize", "shutdown" }));
}

TEST_F(EntryTest, ASubprocessHandsItselfToTheEngineAndShowsNoWindow)
{
    // An arbitrary value other than 0 and 1, so it can be recognized as the engine's own result
    // passed through.
    sim.subprocessExitCode = 7;
    Args args { "quelmarsaas", "--type=renderer", "--lang=zh-CN" };
    EXPECT_EQ(RunEntry(args.argc(), args.argv.data(), folder), 7);
    // Neither load nor initialize may appear: a subprocess that went on into the normal start
    // would bring up a second client.
    EXPECT_EQ(sim.runtimeCalls(), std::vector<std::string> { "execute" });
    EXPECT_EQ(topLevelShellWindows(), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(GlobalCEFApp, nullptr);
}

TEST_F(EntryTest, StartFailuresShowTheErrorBoxAndNoWindow)
{
    struct Case {
        const char* name;
        QStringList leaveOut;
        QString versionProblem;
        QString loadProblem;
        bool initializeFails;
        bool boxShown;
        QString boxNames;
        // Whether the start got far enough to need a shutdown. Just the failed initialization did;
        // the other cases end before the library is loaded.
        bool libraryLoaded;
        bool icuDataFile = true; // an engine with its own ICU, which needs icudtl.dat
    };
    const Case cases[] = {
        { "missing locale pack", { "zh-CN.pak" }, {}, {}, false, true, "dll/locales/zh-CN.pak", false },
        { "missing resource pack", { "qtwebengine_resources.pak" }, {}, {}, false, true,
          "dll/qtwebengine_resources.pak", false },
        { "missing ICU data", { "icudtl.dat" }, {}, {}, false, true, "dll/icudtl.dat", false },
        { "other engine version", {}, "The browser engine is version 6.2, not 6.4", {}, false, true, "6.2", false },
        { "library not loadable", {}, {}, "cannot load", false, true, "cannot load", false },
        { "failed initialization", {}, {}, {}, true, false, {}, true },
    };
    // The folder is new for each case, since files laid for an earlier one would fill the gap the
    // next one needs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        layEngineFiles(dir.path(), c.leaveOut);
        // Before the problems are set, as a reset afterwards would wipe them.
        sim.reset();
        boxes.clear();
        sim.versionProblem = c.versionProblem;
        sim.loadProblem = c.loadProblem;
        sim.initializeFails = c.initializeFails;
        sim.icuDataFile = c.icuDataFile;
        Args args { "quelmarsaas" };
        EXPECT_NE(RunEntry(args.argc(), args.argv.data(), dir.path() + "/"), 0);
        EXPECT_EQ(topLevelShellWindows(), 0);
        // Asserted because the first box is read below. A failed initialization shows none here,
        // and the exit code alone reports it.
        ASSERT_EQ(boxes.size(), c.boxShown ? 1u : 0u);
        if (c.boxShown) {
            EXPECT_TRUE(boxes[0].text.contains(c.boxNames)) << boxes[0].text.toStdString();
            EXPECT_TRUE(boxes[0].topMost);
            EXPECT_EQ(boxes[0].icon, MessageBoxRequest::Icon::Error);
        }
        const auto calls = sim.runtimeCalls();
        const bool shutDown = std::find(calls.begin(), calls.end(), "shutdown") != calls.end();
        EXPECT_EQ(shutDown, c.libraryLoaded);
    }
}

TEST_F(EntryTest, AMissingDevtoolsPackDoesNotStopTheStart)
{
    layEngineFiles(install.path()); // no devtools pack among them
    Args args { "quelmarsaas" };
    ConfigureRuntime(args.argc(), args.argv.data(), folder);
    // The start succeeds although layEngineFiles lays no such pack, in contrast to the packs whose
    // absence stops it.
    EXPECT_TRUE(GlobalCEFApp->StartRuntime());
    EXPECT_TRUE(boxes.empty());
    FreeRuntime();
}

TEST_F(EntryTest, AnEngineOnTheSystemsIcuStartsWithoutTheIcuDataFile)
{
    layEngineFiles(install.path(), { "icudtl.dat" });
    // The same gap in the files as the missing ICU case above, which fails; this flag alone turns
    // it into a good start.
    sim.icuDataFile = false;
    Args args { "quelmarsaas" };
    ConfigureRuntime(args.argc(), args.argv.data(), folder);
    EXPECT_TRUE(GlobalCEFApp->StartRuntime());
    EXPECT_TRUE(boxes.empty());
    FreeRuntime();
}

TEST_F(EntryTest, AWholeRunEndsWithTheEngineShutDownBeforeTheWindowIsDestroyed)
{
    std::vector<std::string> order;
    // Once the window shows, the user leaves; the answer is "&Y 是".
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([&] { return sim.chromium() && sim.chromium()->BrowserReady(); }));
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shell = qobject_cast<TMiniBrowserFrm*>(widget)) {
                EXPECT_EQ(ApplicationTitle(), QStringLiteral("Quelmarsaas云系统"));
                // Notes the last engine call at the moment the window is destroyed. Had the window
                // gone first, this would read initialize and not shutdown.
                QObject::connect(shell, &QObject::destroyed, [&] {
                    const auto calls = sim.runtimeCalls();
                    order.push_back(calls.empty() ? "none" : calls.back());
                });
                // Closing asks the user; the fixture's handler says yes, which accounts for the
                // single box counted below.
                shell->close();
            }
        }
    });
    Args args { "quelmarsaas" };
    EXPECT_EQ(RunEntry(args.argc(), args.argv.data(), folder), 0);
    EXPECT_EQ(boxes.size(), 1u);
    // The window was destroyed after the engine shut down.
    EXPECT_EQ(order, std::vector<std::string> { "shutdown" });
    EXPECT_EQ(sim.runtimeCalls(), (std::vector<std::string> { "load", "initialize", "shutdown" }));
}

TEST_F(EntryTest, SwitchesAndVariablesThatUndoTheRulesNeverReachTheEngine)
{
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([&] { return sim.chromium() && sim.chromium()->BrowserReady(); }));
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shell = qobject_cast<TMiniBrowserFrm*>(widget))
                shell->close();
        }
    });
    // Set before the run, so that the entry finds it as if inherited from the user's environment.
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "9222");
    // Mixes a harmless switch with ones that must go, including one with a single dash and one
    // placed after --webEngineArgs.
    Args args { "quelmarsaas", "--lang=de", "--remote-debugging-port=9222", "--webEngineArgs",
                "--ignore-certificate-errors", "-disable-web-security" };
    EXPECT_EQ(RunEntry(args.argc(), args.argv.data(), folder), 0);
    const QStringList switches = sim.initializedSwitches();
    // Shows that the filter picks: dropping the whole command line would satisfy the loop below as
    // well.
    EXPECT_TRUE(switches.contains(QStringLiteral("--lang=de"))) << switches.join(' ').toStdString();
    // The client's own isolation of the service is the one switch no user may give.
    for (const QString& value : switches)
        EXPECT_TRUE(IsAllowedSwitch(value.toStdString(), false) || value.toStdString() == ServiceIsolationSwitch())
            << value.toStdString();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"));
    // The sandbox's own setting follows the system's answer.
    EXPECT_EQ(sim.initializedSettings().no_sandbox, !PageSandboxDecision().sandbox);
}

TEST_F(EntryTest, AProfileHeldByAClientThatNeverAnswersEndsTheStartWithAChineseBox)
{
    // Held, as by a client still starting or hung: the lock is taken, nobody listens.
    SingleInstance holder(folder + "User Data");
    ASSERT_EQ(holder.claim(), SingleInstance::Claim::Held);
    Args args { "quelmarsaas" };
    EXPECT_EQ(RunEntry(args.argc(), args.argv.data(), folder), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("错误"));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("已经在运行"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(folder + "User Data"));
    // One button, as there is nothing to choose: the start ends whatever the user does.
    EXPECT_EQ(boxes[0].buttons.size(), 1);
    EXPECT_EQ(boxes[0].buttons.front().text, QStringLiteral("确定"));
    EXPECT_EQ(topLevelShellWindows(), 0);
    EXPECT_TRUE(sim.runtimeCalls().empty()) << "no engine for a start that ends";
}
