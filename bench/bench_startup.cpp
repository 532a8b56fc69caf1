// Start-up benchmark: time from process start to the start page's load event (the page reports it
// to the server, which timestamps it), to the first request the server sees, and to the window's
// first paint on screen, and the resident memory of the whole process tree shortly after; for the
// client, a bare Qt WebEngine window with a persistent profile (the floor; "bare-sw" is the same
// window with the client's software Qt Quick renderer) and Chromium in app mode.
// Each subject is measured on a first start (fresh folders) and on a later start (its folders kept
// from the runs before, after one unmeasured run). Runs are interleaved, so each run gives a
// paired ratio. Every start gets a session bus of its own, as a desktop session has, ended with
// it. As root the subjects run once as root (no page sandbox in any of them) and once as an
// ordinary user with a home of its own (nobody; the page sandbox on in the client and the bare
// windows); run by an ordinary user, as that user alone.
// The client and the bare windows write start-up marks (engine/startup_marks.h), counted from the
// moment the benchmark starts them; their medians are printed step by step.
// Usage: bench_startup [runs] [chromium]
// QUELMARSAAS_BENCH_BEFORE=<another build's quelmarsaas> adds that build as the subject "before".
// For finding where time and memory go (each described where it is read):
// QUELMARSAAS_BENCH_SUBJECTS, QUELMARSAAS_BENCH_USERS, QUELMARSAAS_BENCH_ENV, QUELMARSAAS_BENCH_STRACE,
// QUELMARSAAS_BENCH_SMAPS, QUELMARSAAS_BENCH_KEEP, QUELMARSAAS_BENCH_FRAME.
#include "e2e_harness.h"

#include "engine/startup_marks.h"
#include "site/service_scope.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

using namespace e2e;

namespace {
constexpr const char* kUrl = "http://api.quelmarsaas.example/regsaas?fromplat=cef4_win32&trade=E2E01&autorefresh=1";
// How long after the load the memory is read: long enough for the renderer to settle.
constexpr auto kSettle = 2s;
// Every subject's window covers the screen's middle (1600 x 1000 screen, 1440 x 900 windows);
// the client's loading overlay is centred there, its text crossing this row.
constexpr int kProbeRow = 499;
constexpr int kProbeLeft = 200;
constexpr int kProbeWidth = 1200;
constexpr auto kProbeInterval = 3ms;

enum class Start { First, Later };
const char* startName(Start start) { return start == Start::First ? "first" : "later"; }

// Who the subjects run as. A user other than the benchmark's own is switched to with setpriv.
struct User {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    bool other = false; // not the benchmark's own user
    // The command line that runs argv as this user.
    std::vector<std::string> wrap(std::vector<std::string> argv) const
    {
        if (!other)
            return argv;
        std::vector<std::string> wrapped { "/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                           "--regid=" + std::to_string(gid), "--clear-groups", "--" };
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }
    bool sandboxed() const { return uid != 0; }
};

// The benchmark's own user; as root also nobody, so both pairs are measured.
std::vector<User> Users()
{
    const passwd* own = ::getpwuid(::getuid());
    std::vector<User> users { { own ? own->pw_name : std::to_string(::getuid()), ::getuid(), ::getgid(), false } };
    if (::getuid() == 0) {
        if (const passwd* nobody = ::getpwnam("nobody"))
            users.push_back({ "nobody", nobody->pw_uid, nobody->pw_gid, true });
        else
            std::fprintf(stderr, "no user nobody: the ordinary user's pair is left out\n");
    }
    return users;
}

// The start-up marks in a subject's output: step and milliseconds, in their order.
std::vector<std::pair<std::string, double>> ReadMarks(const std::string& log)
{
    std::vector<std::pair<std::string, double>> marks;
    std::istringstream lines(ReadFile(log));
    const std::string prefix = "startup mark ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        char* end = nullptr;
        const double ms = std::strtod(line.c_str() + prefix.size(), &end);
        while (*end == ' ')
            ++end;
        marks.emplace_back(end, ms);
    }
    return marks;
}

struct Sample {
    double loadMs = 0; // the page's load event reached the server
    double requestMs = 0; // the start page's request reached the server
    double paintMs = 0; // the client's overlay, or another subject's first paint, on screen; 0: not seen
    double mainCpuMs = 0; // CPU time of the process started, all its threads, at the load event
    double treeCpuMs = 0; // the same over the whole process tree
    double rssMiB = 0; // the whole process tree
    double mainRssMiB = 0; // the process started
    int processes = 0;
    bool ok = false;
    std::vector<std::pair<std::string, double>> marks; // the subject's own start-up marks
};

// Watches one row of the screen from its own thread until the subject's first paint shows there.
// For the client that is its loading overlay: dark text on the panel's light grey; for the
// others any change of the row.
class PaintProbe {
public:
    PaintProbe(const std::string& display, bool overlay)
        : m_overlay(overlay)
    {
        m_display = XOpenDisplay(display.c_str());
        if (!m_display)
            return;
        m_baseline = row();
        m_thread = std::thread([this] { watch(); });
    }
    ~PaintProbe()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_display)
            XCloseDisplay(m_display);
    }
    void start(std::chrono::steady_clock::time_point at) { m_started = at, m_armed = true; }
    // Milliseconds from the start to the first paint seen; 0 when none was seen.
    double paintMs() const { return m_paintMs; }

private:
    std::vector<unsigned long> row()
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), kProbeLeft, kProbeRow, kProbeWidth, 1,
                                  AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int x = 0; x < kProbeWidth; ++x)
            pixels.push_back(XGetPixel(image, x, 0));
        XDestroyImage(image);
        return pixels;
    }
    bool painted(const std::vector<unsigned long>& pixels) const
    {
        if (!m_overlay)
            return !pixels.empty() && pixels != m_baseline;
        int dark = 0;
        int panel = 0;
        for (unsigned long pixel : pixels) {
            const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
            dark += r < 0x70 && g < 0x70 && b < 0x70;
            panel += r > 0xd0 && r < 0xfa && r == g && g == b;
        }
        return dark >= 6 && panel >= kProbeWidth / 2;
    }
    void watch()
    {
        while (!m_stop) {
            if (m_armed && m_paintMs == 0 && painted(row())) {
                m_paintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_started)
                                .count();
            }
            std::this_thread::sleep_for(kProbeInterval);
        }
    }

    Display* m_display = nullptr;
    bool m_overlay;
    std::vector<unsigned long> m_baseline;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_armed { false };
    std::chrono::steady_clock::time_point m_started;
    std::atomic<double> m_paintMs { 0 };
};

// CPU time a process's live threads have run, in milliseconds (the scheduler's own count, in
// nanoseconds, so it does not depend on how busy the machine is).
double cpuMs(pid_t pid)
{
    namespace fs = std::filesystem;
    double ns = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        // A thread may end between the listing and the read: its file then reads as nothing.
        char schedstat[128] = {};
        if (FILE* file = std::fopen((task.path() / "schedstat").c_str(), "r")) {
            if (std::fgets(schedstat, sizeof(schedstat), file))
                ns += std::strtod(schedstat, nullptr);
            std::fclose(file);
        }
    }
    return ns / 1e6;
}

// The process tree; a process that ends while /proc is read can fail the read, which is retried.
std::vector<ProcessInfo> treeOf(const ClientProcess& process)
{
    for (int attempt = 0;; ++attempt) {
        try {
            return process.tree();
        } catch (const std::exception&) {
            if (attempt == 3)
                return {};
        }
    }
}

// A subject's folders: fresh for every first start, kept across later starts.
struct Folders {
    std::unique_ptr<TempDir> temp;
    std::unique_ptr<Installation> install;
    std::string home;
    std::string profile;
};

// Gives the folder and all in it to the user the subjects run as.
void GiveToUser(const std::string& path, const User& user)
{
    if (!user.other)
        return;
    namespace fs = std::filesystem;
    std::error_code error;
    bool given = ::lchown(path.c_str(), user.uid, user.gid) == 0;
    for (const auto& entry : fs::recursive_directory_iterator(path, error))
        given = ::lchown(entry.path().c_str(), user.uid, user.gid) == 0 && given;
    if (!given)
        std::fprintf(stderr, "%s could not be given to %s: its runs may fail\n", path.c_str(), user.name.c_str());
}

Folders makeFolders(const std::string& subject, const User& user)
{
    Folders folders;
    folders.temp = std::make_unique<TempDir>();
    ::chmod(folders.temp->path().c_str(), 0755);
    folders.home = folders.temp->makeDir("home", 0700);
    for (const char* sub : { ".config", ".cache", ".local/share", "runtime" })
        folders.temp->makeDir(std::string("home/") + sub, 0700);
    folders.profile = folders.temp->makeDir("profile");
    if (subject == "client" || subject == "before") {
        folders.install = std::make_unique<Installation>(*folders.temp / "install");
        folders.install->writeConfig("E2E01");
    }
    if (subject == "before") {
        // Another build of the client in place of this one: its executable and lib/ if it has one.
        namespace fs = std::filesystem;
        const fs::path before = std::getenv("QUELMARSAAS_BENCH_BEFORE");
        std::error_code error;
        fs::remove_all(folders.install->folder() + "/lib", error);
        fs::copy_file(before, folders.install->exePath(), fs::copy_options::overwrite_existing, error);
        if (fs::is_directory(before.parent_path() / "lib"))
            fs::copy(before.parent_path() / "lib", folders.install->folder() + "/lib", error);
    }
    GiveToUser(folders.home, user);
    GiveToUser(folders.profile, user);
    if (folders.install)
        GiveToUser(folders.install->folder(), user);
    return folders;
}

Sample measure(const std::string& subject, Folders& folders, const XDisplay& display, const std::string& chromium,
               const User& user)
{
    LoopbackServer server;
    // QUELMARSAAS_BENCH_FRAME=1: the start page embeds a frame of another site, which the load
    // event waits for; with each site in processes of its own, the frame has a renderer of its own.
    const char* frameWanted = std::getenv("QUELMARSAAS_BENCH_FRAME");
    const bool frame = frameWanted && *frameWanted && std::string(frameWanted) != "0";
    server.page("/regsaas", std::string("<html><head><title>Bench</title></head><body>载入")
                    + (frame ? "<iframe src='http://frame.bench.test/frame'></iframe>" : "")
                    + "<script>addEventListener('load', () => fetch('/loaded', {method: 'POST'}));</script></body></html>");
    server.page("/frame", "<html><body>frame<script>document.body.append(String(Date.now()));</script></body></html>");
    server.respond("/loaded", 204, "");
    HostRules hostRules = ServiceHostRules(server.port());
    hostRules.map("frame.bench.test", server.port());
    const std::string rules = hostRules.switchText();

    ClientProcess process;
    ClientProcess::Options options;
    options.display = display.name();
    options.home = folders.home;
    options.logFile = *folders.temp / "out.log";
    std::filesystem::remove(options.logFile);
    // A bus for this start, run as the subject's user (a bus takes connections of its own user only).
    const testbus::SessionBus bus(user.other ? std::optional<testbus::UserIds>(testbus::UserIds { user.uid, user.gid })
                                             : std::nullopt);
    if (bus.address().empty())
        std::fprintf(stderr, "the session bus did not start: %s runs without one\n", subject.c_str());
    else
        options.environment.push_back({ "DBUS_SESSION_BUS_ADDRESS", bus.address() });
    if (subject == "client" || subject == "before") {
        options.executable = folders.install->exePath();
        options.arguments = { rules };
        // As the client runs from its folder, whoever starts it.
        options.workingDirectory = folders.install->folder();
    } else if (subject == "bare" || subject == "bare-sw") {
        options.executable = BENCH_BARE_WEBENGINE_PATH;
        // The engine switches the client runs with, so the difference is the client's own; the
        // page sandbox is on where the client has it on, for an ordinary user.
        options.arguments = { kUrl, folders.profile, "--webEngineArgs", rules, "--disable-gpu",
                              "--disable-gpu-compositing", "--lang=zh-CN", "--disable-logging",
                              ServiceIsolationSwitch() };
        if (!user.sandboxed()) {
            options.arguments.push_back("--no-sandbox");
            options.environment.push_back({ "QTWEBENGINE_DISABLE_SANDBOX", "1" });
        }
        if (subject == "bare-sw") {
            options.arguments.insert(options.arguments.begin() + 2, "--software-quick");
            // The client's other rendering choice: no GL integration in the window system's plugin.
            options.environment.push_back({ "QT_XCB_GL_INTEGRATION", "none" });
        }
        options.workingDirectory = folders.temp->path();
    } else {
        options.executable = chromium;
        options.arguments = { std::string("--app=") + kUrl, rules, "--no-sandbox", "--no-first-run",
                              "--disable-background-networking", "--disable-component-update", "--disable-sync",
                              "--window-size=1440,900", "--window-position=80,50", "--lang=zh-CN",
                              "--user-data-dir=" + folders.profile };
    }
    // QUELMARSAAS_BENCH_ENV="NAME=value ..." adds variables to the client's environment (toggles
    // in a trial build); QUELMARSAAS_BENCH_BEFORE_ENV the same to the "before" subject's, so one
    // build can be compared with itself, a toggle on against off, in one run.
    const char* extra = std::getenv(subject == "before" ? "QUELMARSAAS_BENCH_BEFORE_ENV" : "QUELMARSAAS_BENCH_ENV");
    if (extra && (subject == "client" || subject == "before")) {
        std::istringstream variables(extra);
        for (std::string variable; variables >> variable;) {
            const size_t equals = variable.find('=');
            if (equals != std::string::npos)
                options.environment.push_back({ variable.substr(0, equals), variable.substr(equals + 1) });
        }
    }
    const bool marks = subject != "chromium";
    const std::vector<std::string> argv = user.wrap([&] {
        std::vector<std::string> all;
        // QUELMARSAAS_BENCH_STRACE=<folder> traces every start into <folder>/<user>-<subject>.<n>:
        // processes started, threads, messages and writes (the marks among them), each timed.
        if (const char* traces = std::getenv("QUELMARSAAS_BENCH_STRACE"); traces && *traces) {
            static int traced = 0;
            all = { "/usr/bin/strace", "-f", "-tt", "--seccomp-bpf", "-e", "trace=execve,clone,clone3,sendmsg,write",
                    "-s", "4000", "-v", "-o",
                    std::string(traces) + "/" + user.name + "-" + subject + "." + std::to_string(++traced) };
        }
        all.push_back(options.executable);
        all.insert(all.end(), options.arguments.begin(), options.arguments.end());
        return all;
    }());
    options.executable = argv.front();
    options.arguments.assign(argv.begin() + 1, argv.end());
    PaintProbe probe(display.name(), subject == "client" || subject == "before");
    const auto started = std::chrono::steady_clock::now();
    if (marks) {
        // The marks count from this moment (steady_clock is CLOCK_MONOTONIC), as the subject's
        // own marks do.
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(started.time_since_epoch()).count();
        options.environment.push_back({ kStartupMarksVariable, std::to_string(micros) });
    }
    probe.start(started);
    Sample sample;
    if (!process.start(options))
        return sample;
    RecordedRequest request;
    RecordedRequest loaded;
    if (!server.waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s, &loaded)
        || !server.waitForRequest([](const RecordedRequest& r) { return r.path == "/regsaas"; }, 1s, &request))
        return sample;
    for (const ProcessInfo& info : treeOf(process)) {
        const double ms = cpuMs(info.pid);
        sample.treeCpuMs += ms;
        if (info.pid == process.pid())
            sample.mainCpuMs = ms;
    }
    sample.loadMs = std::chrono::duration<double, std::milli>(loaded.receivedAt - started).count();
    sample.requestMs = std::chrono::duration<double, std::milli>(request.receivedAt - started).count();
    std::this_thread::sleep_for(kSettle);
    sample.paintMs = probe.paintMs();
    long kib = 0;
    for (const ProcessInfo& info : treeOf(process)) {
        kib += info.residentKiB;
        if (info.pid == process.pid())
            sample.mainRssMiB = info.residentKiB / 1024.0;
        ++sample.processes;
    }
    sample.rssMiB = kib / 1024.0;
    // QUELMARSAAS_BENCH_SMAPS=<folder> keeps each process's mappings, for finding what holds the memory.
    if (const char* smaps = std::getenv("QUELMARSAAS_BENCH_SMAPS"); smaps && *smaps) {
        static int kept = 0;
        ++kept;
        for (const ProcessInfo& info : treeOf(process)) {
            WriteFile(std::string(smaps) + "/" + subject + "." + std::to_string(kept) + "." + std::to_string(info.pid)
                          + (info.pid == process.pid() ? ".main" : ""),
                      ReadFile("/proc/" + std::to_string(info.pid) + "/smaps"));
        }
    }
    sample.ok = true;
    process.terminate();
    if (marks) {
        sample.marks = ReadMarks(options.logFile);
        sample.marks.emplace_back("load event at the server", sample.loadMs);
    }
    return sample;
}

// The names a variable lists, separated by spaces; none when it is unset or empty.
std::optional<std::vector<std::string>> NamesIn(const char* variable)
{
    const char* value = std::getenv(variable);
    if (!value || !*value)
        return std::nullopt;
    std::istringstream named(value);
    return std::vector<std::string> { std::istream_iterator<std::string>(named), {} };
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Every subject's start-up marks, step by step: the median milliseconds of each step over the runs.
void PrintMarks(const std::map<std::string, std::vector<Sample>>& bySubject, const std::vector<std::string>& subjects)
{
    std::vector<std::string> steps;
    std::vector<std::string> marked;
    for (const std::string& subject : subjects) {
        const auto found = bySubject.find(subject);
        if (found == bySubject.end())
            continue;
        bool any = false;
        for (const Sample& s : found->second) {
            for (const auto& [step, ms] : s.marks) {
                any = true;
                if (std::find(steps.begin(), steps.end(), step) == steps.end())
                    steps.push_back(step);
            }
        }
        if (any)
            marked.push_back(subject);
    }
    if (marked.empty())
        return;
    // The server's load event last, the rest in the order they came.
    std::stable_partition(steps.begin(), steps.end(), [](const std::string& step) { return step != "load event at the server"; });
    std::printf("start-up marks, ms since the benchmark started the process (median)\n%-28s", "step");
    for (const std::string& subject : marked)
        std::printf(" %10s", subject.c_str());
    std::printf("\n");
    for (const std::string& step : steps) {
        std::printf("%-28s", step.c_str());
        for (const std::string& subject : marked) {
            std::vector<double> values;
            for (const Sample& s : bySubject.at(subject)) {
                for (const auto& [name, ms] : s.marks) {
                    if (s.ok && name == step) {
                        values.push_back(ms);
                        break;
                    }
                }
            }
            if (values.empty())
                std::printf(" %10s", "");
            else
                std::printf(" %10.0f", median(values));
        }
        std::printf("\n");
    }
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string chromium = argc > 2 ? argv[2] : "/usr/bin/chromium";
    XDisplay display;
    if (display.name().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    // A desktop's display server runs on while programs come and go (its window manager and
    // panels stay connected). The harness starts Xvfb with -noreset, so its screen's memory is
    // not made anew between starts; this connection stays open through the runs all the same, as
    // the desktop's own clients would, so the figures do not depend on that flag.
    std::unique_ptr<Display, int (*)(Display*)> desktopClient(XOpenDisplay(display.name().c_str()), XCloseDisplay);
    // "bare" is the floor as Qt WebEngine comes; "bare-sw" the same window with the client's
    // rendering choices: Qt Quick's software renderer and no GL integration in the window system.
    std::vector<std::string> subjects { "client", "bare", "bare-sw" };
    // Optionally a second build of the client, to compare two builds in one run.
    if (const char* before = std::getenv("QUELMARSAAS_BENCH_BEFORE"); before && PathExists(before))
        subjects.insert(subjects.begin() + 1, "before");
    if (PathExists(chromium))
        subjects.push_back("chromium");
    else
        std::fprintf(stderr, "%s not found: Chromium left out\n", chromium.c_str());
    // QUELMARSAAS_BENCH_SUBJECTS="bare-sw before" measures the client and the subjects it names.
    if (const std::optional<std::vector<std::string>> wanted = NamesIn("QUELMARSAAS_BENCH_SUBJECTS")) {
        subjects.erase(std::remove_if(subjects.begin(), subjects.end(),
                                      [&](const std::string& subject) {
                                          return subject != "client"
                                              && std::find(wanted->begin(), wanted->end(), subject) == wanted->end();
                                      }),
                       subjects.end());
    }
    std::vector<User> users = Users();
    // QUELMARSAAS_BENCH_USERS="nobody" measures as the users it names only.
    if (const std::optional<std::vector<std::string>> wanted = NamesIn("QUELMARSAAS_BENCH_USERS")) {
        users.erase(std::remove_if(users.begin(), users.end(),
                                   [&](const User& user) {
                                       return std::find(wanted->begin(), wanted->end(), user.name) == wanted->end();
                                   }),
                    users.end());
    }
    // The other user's runs pair the client with its floor only (Chromium's own sandbox set-up
    // differs), which keeps the run's length in bounds.
    auto subjectsOf = [&](const User& user) {
        std::vector<std::string> chosen;
        for (const std::string& subject : subjects) {
            if (!user.other || subject == "client" || subject == "before" || subject == "bare-sw")
                chosen.push_back(subject);
        }
        return chosen;
    };

    // The later starts' folders, each made by one unmeasured run.
    std::map<std::pair<std::string, std::string>, Folders> kept;
    for (const User& user : users) {
        for (const std::string& subject : subjectsOf(user)) {
            Folders& folders = kept[{ user.name, subject }];
            folders = makeFolders(subject, user);
            // QUELMARSAAS_BENCH_KEEP=1 keeps the later starts' folders, for comparing what each
            // subject leaves in its profile.
            if (const char* keep = std::getenv("QUELMARSAAS_BENCH_KEEP"); keep && *keep) {
                folders.temp->keep();
                std::printf("%s %s keeps its folders in %s\n", user.name.c_str(), subject.c_str(),
                            folders.temp->path().c_str());
            }
            measure(subject, folders, display, chromium, user);
        }
    }

    std::map<std::string, std::map<std::pair<Start, std::string>, std::vector<Sample>>> samples;
    for (int run = 1; run <= runs; ++run) {
        for (const User& user : users) {
            for (Start start : { Start::First, Start::Later }) {
                for (const std::string& subject : subjectsOf(user)) {
                    Folders fresh;
                    if (start == Start::First)
                        fresh = makeFolders(subject, user);
                    const Sample s = measure(subject, start == Start::First ? fresh : kept[{ user.name, subject }],
                                             display, chromium, user);
                    samples[user.name][{ start, subject }].push_back(s);
                    std::printf("run %d %-6s %s %-8s %s load %5.0f ms  request %5.0f ms  paint %5.0f ms  cpu %5.0f ms "
                                "(main %5.0f)  rss %6.1f MiB (main %5.1f) over %d processes\n",
                                run, user.name.c_str(), startName(start), subject.c_str(), s.ok ? "ok    " : "FAILED",
                                s.loadMs, s.requestMs, s.paintMs, s.treeCpuMs, s.mainCpuMs, s.rssMiB, s.mainRssMiB,
                                s.processes);
                    std::fflush(stdout);
                }
            }
        }
    }

    for (const User& user : users) {
        const std::vector<std::string> userSubjects = subjectsOf(user);
        for (Start start : { Start::First, Start::Later }) {
            auto& mine = samples[user.name];
            auto column = [&](const std::string& subject, double Sample::*field) {
                std::vector<double> values;
                for (const Sample& s : mine[{ start, subject }]) {
                    if (s.ok && s.*field > 0)
                        values.push_back(s.*field);
                }
                return values;
            };
            // Ratios of the client to another subject, run by run, then their median.
            auto pairedRatio = [&](const std::string& other, double Sample::*field) {
                std::vector<double> ratios;
                const auto& client = mine[{ start, "client" }];
                const auto& theirs = mine[{ start, other }];
                for (size_t i = 0; i < client.size(); ++i) {
                    if (client[i].ok && theirs[i].ok && theirs[i].*field > 0)
                        ratios.push_back(client[i].*field / theirs[i].*field);
                }
                return median(ratios);
            };
            auto pairedDifference = [&](const std::string& other, double Sample::*field) {
                std::vector<double> differences;
                const auto& client = mine[{ start, "client" }];
                const auto& theirs = mine[{ start, other }];
                for (size_t i = 0; i < client.size(); ++i) {
                    if (client[i].ok && theirs[i].ok)
                        differences.push_back(client[i].*field - theirs[i].*field);
                }
                return median(differences);
            };
            std::printf("\n%s, %s start (page sandbox %s), medians of %d runs\n%-10s %10s %10s %10s %10s %10s %10s %10s\n",
                        user.name.c_str(), startName(start), user.sandboxed() ? "on" : "off", runs, "subject",
                        "load (ms)", "req (ms)", "paint (ms)", "cpu (ms)", "main cpu", "RSS (MiB)", "main (MiB)");
            for (const std::string& subject : userSubjects)
                std::printf("%-10s %10.0f %10.0f %10.0f %10.0f %10.0f %10.1f %10.1f\n", subject.c_str(),
                            median(column(subject, &Sample::loadMs)), median(column(subject, &Sample::requestMs)),
                            median(column(subject, &Sample::paintMs)), median(column(subject, &Sample::treeCpuMs)),
                            median(column(subject, &Sample::mainCpuMs)), median(column(subject, &Sample::rssMiB)),
                            median(column(subject, &Sample::mainRssMiB)));
            // The overlay's share of the time to the load event, run by run.
            std::vector<double> shares;
            for (const Sample& s : mine[{ start, "client" }]) {
                if (s.ok && s.paintMs > 0)
                    shares.push_back(s.paintMs / s.loadMs);
            }
            std::printf("client overlay on screen at %.0f ms, %.0f %% of the time to the load event (medians)\n",
                        median(column("client", &Sample::paintMs)), 100 * median(shares));
            std::printf("paired, median of per-run figures\n");
            for (const std::string& other : userSubjects) {
                if (other != "client")
                    std::printf("client / %-8s load %.3f  request %.3f  cpu %.3f  rss %.3f  (load %+.0f ms, main cpu "
                                "%+.0f ms, rss %+.1f MiB)\n",
                                other.c_str(), pairedRatio(other, &Sample::loadMs),
                                pairedRatio(other, &Sample::requestMs), pairedRatio(other, &Sample::treeCpuMs),
                                pairedRatio(other, &Sample::rssMiB), pairedDifference(other, &Sample::loadMs),
                                pairedDifference(other, &Sample::mainCpuMs), pairedDifference(other, &Sample::rssMiB));
            }
            std::map<std::string, std::vector<Sample>> bySubject;
            for (const std::string& subject : userSubjects)
                bySubject[subject] = mine[{ start, subject }];
            PrintMarks(bySubject, userSubjects);
        }
    }
    return 0;
}
