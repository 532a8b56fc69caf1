// Start-up benchmark: time from process start to the start page's load event (the page reports it
// to the server, which timestamps it), to the first request the server sees, and to the window's
// first paint on screen, and the resident memory of the whole process tree shortly after; for the
// client, a bare Qt WebEngine window with a persistent profile (the floor; "bare-sw" is the same
// window with the client's software Qt Quick renderer) and Chromium in app mode.
// Each subject is measured on a first start (fresh folders) and on a later start (its folders kept
// from the runs before, after one unmeasured run). Runs are interleaved, so each run gives a
// paired ratio. Usage: bench_startup [runs] [chromium]
// QUELMARSAAS_BENCH_BEFORE=<another build's quelmarsaas> adds that build as the subject "before".
#include "e2e_harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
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
        const std::string schedstat = ReadFile((task.path() / "schedstat").string());
        if (!schedstat.empty())
            ns += std::strtod(schedstat.c_str(), nullptr);
    }
    return ns / 1e6;
}

// A subject's folders: fresh for every first start, kept across later starts.
struct Folders {
    std::unique_ptr<TempDir> temp;
    std::unique_ptr<Installation> install;
    std::string home;
    std::string profile;
};

Folders makeFolders(const std::string& subject)
{
    Folders folders;
    folders.temp = std::make_unique<TempDir>();
    folders.home = folders.temp->makeDir("home", 0700);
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
    return folders;
}

Sample measure(const std::string& subject, Folders& folders, const XDisplay& display, const std::string& chromium)
{
    LoopbackServer server;
    server.page("/regsaas", "<html><head><title>Bench</title></head><body>载入<script>"
                            "addEventListener('load', () => fetch('/loaded', {method: 'POST'}));</script></body></html>");
    server.respond("/loaded", 204, "");
    const std::string rules = ServiceHostRules(server.port()).switchText();

    ClientProcess process;
    ClientProcess::Options options;
    options.display = display.name();
    options.home = folders.home;
    options.logFile = *folders.temp / "out.log";
    if (subject == "client" || subject == "before") {
        options.executable = folders.install->exePath();
        options.arguments = { rules };
    } else if (subject == "bare" || subject == "bare-sw") {
        options.executable = BENCH_BARE_WEBENGINE_PATH;
        // The engine switches the client runs with, so the difference is the client's own.
        options.arguments = { kUrl, folders.profile, "--webEngineArgs", rules, "--no-sandbox", "--disable-gpu",
                              "--disable-gpu-compositing", "--lang=zh-CN", "--disable-logging" };
        if (subject == "bare-sw")
            options.arguments.insert(options.arguments.begin() + 2, "--software-quick");
        options.environment = { { "QTWEBENGINE_DISABLE_SANDBOX", "1" } };
    } else {
        options.executable = chromium;
        options.arguments = { std::string("--app=") + kUrl, rules, "--no-sandbox", "--no-first-run",
                              "--disable-background-networking", "--disable-component-update", "--disable-sync",
                              "--window-size=1440,900", "--window-position=80,50", "--lang=zh-CN",
                              "--user-data-dir=" + folders.profile };
    }
    PaintProbe probe(display.name(), subject == "client" || subject == "before");
    const auto started = std::chrono::steady_clock::now();
    probe.start(started);
    Sample sample;
    if (!process.start(options))
        return sample;
    RecordedRequest request;
    RecordedRequest loaded;
    if (!server.waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s, &loaded)
        || !server.waitForRequest([](const RecordedRequest& r) { return r.path == "/regsaas"; }, 1s, &request))
        return sample;
    for (const ProcessInfo& info : process.tree()) {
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
    for (const ProcessInfo& info : process.tree()) {
        kib += info.residentKiB;
        if (info.pid == process.pid())
            sample.mainRssMiB = info.residentKiB / 1024.0;
        ++sample.processes;
    }
    sample.rssMiB = kib / 1024.0;
    sample.ok = true;
    process.terminate();
    return sample;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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
    // "bare" is the floor as Qt WebEngine comes; "bare-sw" the same window with Qt Quick's software
    // renderer, as the client uses (the client also leaves out the window system's GL).
    std::vector<std::string> subjects { "client", "bare", "bare-sw" };
    // Optionally a second build of the client, to compare two builds in one run.
    if (const char* before = std::getenv("QUELMARSAAS_BENCH_BEFORE"); before && PathExists(before))
        subjects.insert(subjects.begin() + 1, "before");
    if (PathExists(chromium))
        subjects.push_back("chromium");
    else
        std::fprintf(stderr, "%s not found: Chromium left out\n", chromium.c_str());

    // The later starts' folders, each made by one unmeasured run.
    std::map<std::string, Folders> kept;
    for (const std::string& subject : subjects) {
        kept[subject] = makeFolders(subject);
        measure(subject, kept[subject], display, chromium);
    }

    std::map<std::pair<Start, std::string>, std::vector<Sample>> samples;
    for (int run = 1; run <= runs; ++run) {
        for (Start start : { Start::First, Start::Later }) {
            for (const std::string& subject : subjects) {
                Folders fresh;
                if (start == Start::First)
                    fresh = makeFolders(subject);
                const Sample s = measure(subject, start == Start::First ? fresh : kept[subject], display, chromium);
                samples[{ start, subject }].push_back(s);
                std::printf("run %d %s %-8s %s load %5.0f ms  request %5.0f ms  paint %5.0f ms  cpu %5.0f ms "
                            "(main %5.0f)  rss %6.1f MiB (main %5.1f) over %d processes\n",
                            run, startName(start), subject.c_str(), s.ok ? "ok    " : "FAILED", s.loadMs, s.requestMs,
                            s.paintMs, s.treeCpuMs, s.mainCpuMs, s.rssMiB, s.mainRssMiB, s.processes);
                std::fflush(stdout);
            }
        }
    }

    for (Start start : { Start::First, Start::Later }) {
        auto column = [&](const std::string& subject, double Sample::*field) {
            std::vector<double> values;
            for (const Sample& s : samples[{ start, subject }]) {
                if (s.ok && s.*field > 0)
                    values.push_back(s.*field);
            }
            return values;
        };
        // Ratios of the client to another subject, run by run, then their median.
        auto pairedRatio = [&](const std::string& other, double Sample::*field) {
            std::vector<double> ratios;
            const auto& mine = samples[{ start, "client" }];
            const auto& theirs = samples[{ start, other }];
            for (size_t i = 0; i < mine.size(); ++i) {
                if (mine[i].ok && theirs[i].ok && theirs[i].*field > 0)
                    ratios.push_back(mine[i].*field / theirs[i].*field);
            }
            return median(ratios);
        };
        auto pairedDifference = [&](const std::string& other, double Sample::*field) {
            std::vector<double> differences;
            const auto& mine = samples[{ start, "client" }];
            const auto& theirs = samples[{ start, other }];
            for (size_t i = 0; i < mine.size(); ++i) {
                if (mine[i].ok && theirs[i].ok)
                    differences.push_back(mine[i].*field - theirs[i].*field);
            }
            return median(differences);
        };
        std::printf("\n%s start, medians of %d runs\n%-10s %10s %10s %10s %10s %10s %10s %10s\n", startName(start),
                    runs, "subject", "load (ms)", "req (ms)", "paint (ms)", "cpu (ms)", "main cpu", "RSS (MiB)",
                    "main (MiB)");
        for (const std::string& subject : subjects)
            std::printf("%-10s %10.0f %10.0f %10.0f %10.0f %10.0f %10.1f %10.1f\n", subject.c_str(),
                        median(column(subject, &Sample::loadMs)), median(column(subject, &Sample::requestMs)),
                        median(column(subject, &Sample::paintMs)), median(column(subject, &Sample::treeCpuMs)),
                        median(column(subject, &Sample::mainCpuMs)), median(column(subject, &Sample::rssMiB)),
                        median(column(subject, &Sample::mainRssMiB)));
        // The overlay's share of the time to the load event, run by run.
        std::vector<double> shares;
        for (const Sample& s : samples[{ start, "client" }]) {
            if (s.ok && s.paintMs > 0)
                shares.push_back(s.paintMs / s.loadMs);
        }
        std::printf("client overlay on screen at %.0f %% of the time to the load event (median)\n",
                    100 * median(shares));
        std::printf("paired, median of per-run figures\n");
        for (const std::string& other : subjects) {
            if (other != "client")
                std::printf("client / %-8s load %.3f  request %.3f  cpu %.3f  rss %.3f  (load %+.0f ms, main cpu "
                            "%+.0f ms, rss %+.1f MiB)\n",
                            other.c_str(), pairedRatio(other, &Sample::loadMs), pairedRatio(other, &Sample::requestMs),
                            pairedRatio(other, &Sample::treeCpuMs), pairedRatio(other, &Sample::rssMiB),
                            pairedDifference(other, &Sample::loadMs), pairedDifference(other, &Sample::mainCpuMs),
                            pairedDifference(other, &Sample::rssMiB));
        }
    }
    return 0;
}
