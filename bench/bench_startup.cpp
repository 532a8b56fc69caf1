// Start-up benchmark: time from process start to the start page's load event (the page reports it
// to the server, which timestamps it) and the resident memory of the whole process tree shortly
// after, for the client, a bare Qt WebEngine window (the floor) and Chromium in app mode. Runs
// are interleaved so each run gives a paired ratio. Usage: bench_startup [runs] [chromium]
#include "e2e_harness.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

using namespace e2e;

namespace {
constexpr const char* kUrl = "http://api.quelmarsaas.example/regsaas?fromplat=cef4_win32&trade=E2E01&autorefresh=1";
// How long after the load the memory is read: long enough for the renderer to settle.
constexpr auto kSettle = 2s;

struct Sample {
    double loadMs = 0;
    double rssMiB = 0;
    int processes = 0;
    bool ok = false;
};

Sample measure(const std::string& subject, const XDisplay& display, const std::string& chromium)
{
    TempDir temp;
    LoopbackServer server;
    server.page("/regsaas", "<html><head><title>Bench</title></head><body>载入<script>"
                            "addEventListener('load', () => fetch('/loaded', {method: 'POST'}));</script></body></html>");
    server.respond("/loaded", 204, "");
    const std::string rules = ServiceHostRules(server.port()).switchText();

    ClientProcess process;
    ClientProcess::Options options;
    options.display = display.name();
    options.home = temp.makeDir("home", 0700);
    options.logFile = temp / "out.log";
    if (subject == "client") {
        Installation install(temp / "install");
        install.writeConfig("E2E01");
        options.executable = install.exePath();
        options.arguments = { rules };
    } else if (subject == "bare") {
        options.executable = BENCH_BARE_WEBENGINE_PATH;
        // The engine switches the client runs with, so the difference is the client's own.
        options.arguments = { kUrl, "--webEngineArgs", rules, "--no-sandbox", "--disable-gpu",
                              "--disable-gpu-compositing", "--lang=zh-CN", "--disable-logging" };
        options.environment = { { "QTWEBENGINE_DISABLE_SANDBOX", "1" } };
    } else {
        options.executable = chromium;
        options.arguments = { std::string("--app=") + kUrl, rules, "--no-sandbox", "--no-first-run",
                              "--disable-background-networking", "--disable-component-update", "--disable-sync",
                              "--user-data-dir=" + temp.makeDir("chromium-profile") };
    }
    const auto started = std::chrono::steady_clock::now();
    Sample sample;
    if (!process.start(options))
        return sample;
    RecordedRequest loaded;
    if (!server.waitForRequest([](const RecordedRequest& r) { return r.path == "/loaded"; }, 60s, &loaded))
        return sample;
    sample.loadMs = std::chrono::duration<double, std::milli>(loaded.receivedAt - started).count();
    std::this_thread::sleep_for(kSettle);
    long kib = 0;
    for (const ProcessInfo& info : process.tree()) {
        kib += info.residentKiB;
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
    std::vector<std::string> subjects { "client", "bare" };
    if (PathExists(chromium))
        subjects.push_back("chromium");
    else
        std::fprintf(stderr, "%s not found: Chromium left out\n", chromium.c_str());

    std::map<std::string, std::vector<Sample>> samples;
    for (int run = 1; run <= runs; ++run) {
        for (const std::string& subject : subjects) {
            const Sample s = measure(subject, display, chromium);
            samples[subject].push_back(s);
            std::printf("run %d %-8s %s load %7.0f ms  rss %7.1f MiB over %d processes\n", run, subject.c_str(),
                        s.ok ? "ok    " : "FAILED", s.loadMs, s.rssMiB, s.processes);
            std::fflush(stdout);
        }
    }

    auto column = [&](const std::string& subject, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& s : samples[subject]) {
            if (s.ok)
                values.push_back(s.*field);
        }
        return values;
    };
    // Ratios of the client to another subject, run by run, then their median.
    auto pairedRatio = [&](const std::string& other, double Sample::*field) {
        std::vector<double> ratios;
        for (size_t i = 0; i < samples["client"].size(); ++i) {
            const Sample& a = samples["client"][i];
            const Sample& b = samples[other][i];
            if (a.ok && b.ok && b.*field > 0)
                ratios.push_back(a.*field / b.*field);
        }
        return median(ratios);
    };
    std::printf("\n%-10s %14s %16s\n", "median", "load end (ms)", "tree RSS (MiB)");
    for (const std::string& subject : subjects)
        std::printf("%-10s %14.0f %16.1f\n", subject.c_str(), median(column(subject, &Sample::loadMs)),
                    median(column(subject, &Sample::rssMiB)));
    std::printf("\npaired ratios (median of per-run ratios)\n");
    for (const std::string& other : subjects) {
        if (other != "client")
            std::printf("client / %-8s load %.2f  rss %.2f\n", other.c_str(), pairedRatio(other, &Sample::loadMs),
                        pairedRatio(other, &Sample::rssMiB));
    }
    return 0;
}
