// A hostile, busy page and a restless user, driven at random from a seed. The page side runs in
// the main page and in every pop-up: window.open (blank and written, at an address on the same
// site or another), closes, print, alert/confirm/prompt, a fetch answered 401, navigations and
// reloads. The user side types Esc and Enter into the client's windows, clicks pages (file
// inputs among them) and closes windows; the test side kills renderers now and then. After each
// seed the client is alive, its main page still runs, no window or dialog is left without its
// page, and leaving closes the client with exit 0 and no engine process left.
//
// QUELMARSAAS_CHAOS_SEEDS (comma-separated) and QUELMARSAAS_CHAOS_SECONDS (a seed's run) replace
// the fixed seeds and their length; scripts/chaos.sh sets them for longer runs.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

constexpr const char* kPopupHost = "popup.test";
// The client's own page in place of a page whose renderer crashed too often.
constexpr const char* kCrashPageTitle = "^页面已停止运行$";
// The fixed seeds of a test run, and how long each runs.
constexpr unsigned kFixedSeeds[] = { 11, 23, 37 };
constexpr int kFixedSeconds = 25;
// At most this many renderers killed in a seed's first minute, and each later minute: the
// client shows its own page after more than three crashes in a row, which ends the page's part.
constexpr int kKillsPerMinute = 2;

// The page side: a small seeded generator (mulberry32), a beat to the server, and a random step
// every 0.2 to 1 s until the server says "calm". `ROLE` is "main" or "popup"; pop-ups are given a
// seed of their own in their address.
const char* const kDriver = R"js(
const params = new URLSearchParams(location.search);
let seed = (Number(params.get('seed')) || SEED) >>> 0;
const rnd = () => { seed = (seed + 0x6D2B79F5) >>> 0; let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1); t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296; };
const act = what => fetch('/act?role=ROLE&what=' + what).catch(() => {});
const pops = [];
// A page starts its steps only once the server has said it is not calm yet: a page loaded again
// after calm (its renderer killed) stays still.
let calm = false, started = false;
const check = () => fetch('/calm').then(r => r.text()).then(t => {
  if (t !== 'yes') { if (!started) { started = true; setTimeout(step, 300); } return; }
  if (!calm) { calm = true; clearInterval(checks); }
  for (const w of pops) { try { w.close(); } catch (e) {} }
  if ('ROLE' === 'popup') window.close(); else fetch('/calmed').catch(() => {});
}).catch(() => {});
const checks = setInterval(check, 400);
check();
if ('ROLE' === 'main') setInterval(() => fetch('/beat').catch(() => {}), 400);
const address = cross => (cross ? 'http://POPUP_HOST' : '') + '/chaos-pop?seed=' + Math.floor(rnd() * 1e9);
const written = () => '<title>Written</title><h1>receipt ' + Math.floor(rnd() * 1000) + '</h1>';
const live = () => pops.filter(w => { try { return !w.closed; } catch (e) { return false; } });
const pick = list => list[Math.floor(rnd() * list.length)];
const steps = [
  [3, () => { const w = window.open('', '_blank', 'width=420,height=320'); if (!w) return 'refused';
              pops.push(w); const at = rnd(); const write = () => { try { w.document.write(written()); w.document.close(); } catch (e) {} };
              if (at < 0.5) write(); else setTimeout(write, 1500);
              if (rnd() < 0.3) setTimeout(() => { try { w.print(); w.close(); } catch (e) {} }, 300);
              return 'open-blank'; }],
  [3, () => { const w = window.open(address(rnd() < 0.5), '_blank', 'width=480,height=360');
              if (w) pops.push(w); return w ? 'open-address' : 'refused'; }],
  [2, () => { const w = pick(live()); if (!w) return 'none'; w.close(); return 'close-popup'; }],
  [1, () => { const w = pick(live()); if (!w) return 'none';
              try { w.document.body.innerHTML = '<h2>later ' + Math.floor(rnd() * 100) + '</h2>'; return 'write-later'; }
              catch (e) { return 'cross-site'; } }],
  [1, () => { const w = pick(live()); if (!w) return 'none';
              try { pick([() => w.alert('a'), () => w.confirm('c'), () => w.print()])(); return 'popup-dialog'; }
              catch (e) { return 'cross-site'; } }],
  [2, () => { alert('alert ' + Math.floor(rnd() * 100)); return 'alert'; }],
  [1, () => { confirm('confirm?'); return 'confirm'; }],
  [1, () => { prompt('prompt?', 'x'); return 'prompt'; }],
  [1, () => { window.print(); return 'print'; }],
  [2, () => { fetch('/secret').catch(() => {}); return 'fetch-401'; }],
  [1, () => { if ('ROLE' === 'popup') { window.close(); return 'close-self'; } return 'none'; }],
  [1, () => { setTimeout(() => { location.href = location.pathname + '?seed=' + Math.floor(rnd() * 1e9); }, 0); return 'navigate'; }],
  [1, () => { setTimeout(() => location.reload(), 0); return 'reload'; }],
];
const total = steps.reduce((sum, s) => sum + s[0], 0);
const step = () => {
  if (calm) return;
  let r = rnd() * total, what = 'none';
  for (const [weight, run] of steps) { if ((r -= weight) < 0) { try { what = run(); } catch (e) { what = 'threw'; } break; } }
  act(what);
  setTimeout(step, 200 + rnd() * 800);
};
addEventListener('beforeunload', e => { if (!calm && rnd() < 0.2) { e.preventDefault(); e.returnValue = ''; } });
)js";

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A page of the driver: a file input over the left half (a click there opens the chooser), the
// pointer report the harness's clicks wait for.
std::string DriverPage(const std::string& title, const std::string& role, unsigned seed, int port)
{
    std::string script = Replaced(kDriver, "ROLE", role);
    script = Replaced(script, "SEED", std::to_string(seed));
    script = Replaced(script, "POPUP_HOST", std::string(kPopupHost) + ":" + std::to_string(port));
    return "<html><head><title>" + title + "</title></head><body style='margin:0;height:100vh'>"
           "<input type=file style='position:fixed;left:0;top:0;width:50vw;height:100vh;opacity:0.2'>"
           "<script>"
        + std::string(kHoverReport) + script + "</script></body></html>";
}

std::vector<unsigned> Seeds()
{
    const char* given = std::getenv("QUELMARSAAS_CHAOS_SEEDS");
    if (!given || !*given)
        return std::vector<unsigned>(std::begin(kFixedSeeds), std::end(kFixedSeeds));
    std::vector<unsigned> seeds;
    std::istringstream list(given);
    for (std::string item; std::getline(list, item, ',');) {
        if (!item.empty())
            seeds.push_back(static_cast<unsigned>(std::stoul(item)));
    }
    return seeds;
}

int SecondsPerSeed()
{
    const char* given = std::getenv("QUELMARSAAS_CHAOS_SECONDS");
    return given && std::atoi(given) > 0 ? std::atoi(given) : kFixedSeconds;
}

class PageChaos : public ClientTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_TRUE(display->startWindowManager());
        const unsigned seed = GetParam();
        api->page(kStartPath, DriverPage("Main", "main", seed, api->port()));
        api->handle("/chaos-pop", [this, seed](const httplib::Request&, httplib::Response& response) {
            response.set_content(DriverPage("Chaos Popup", "popup", seed, api->port()), "text/html");
        });
        api->handle("/calm", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_calm ? "yes" : "no", "text/plain");
        });
        api->handle("/secret", [](const httplib::Request&, httplib::Response& response) {
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"chaos\"");
            response.set_content("no", "text/plain");
        });
        HostRules rules = ServiceHostRules(api->port());
        rules.map(kPopupHost, api->port());
        ASSERT_TRUE(startClient({}, &rules));
        m_main = display->waitForWindow("^Main$", 60s);
        ASSERT_FALSE(m_main.empty()) << clientLog();
    }

    // The client's shown windows (its own main window, pop-ups, dialogs).
    std::vector<std::string> clientWindows() const
    {
        std::vector<pid_t> pids;
        for (const ProcessInfo& process : client.tree())
            pids.push_back(process.pid);
        return display->windowsOfProcesses(pids);
    }

    std::atomic<bool> m_calm { false };
    // The client's main window: its title comes and goes as its page loads, or is the client's
    // own page after its renderer crashed too often.
    std::string m_main;
};

TEST_P(PageChaos, TheClientOutlivesAPageAndAUserAtRandom)
{
    const unsigned seed = GetParam();
    std::mt19937 random(seed);
    const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    const auto pickOf = [&](const std::vector<std::string>& list) {
        return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(random)];
    };
    // The client's end, if it has ended: its exit code (128 + the signal for a crash).
    const auto ended = [&] {
        return "seed " + std::to_string(seed) + ", exit " + std::to_string(client.waitForExit(0ms).value_or(-1)) + "\n";
    };
    int userActions = 0;
    int kills = 0;
    int killsAllowed = kKillsPerMinute;
    const auto started = std::chrono::steady_clock::now();
    auto nextMinute = started + 60s;
    const auto until = started + std::chrono::seconds(SecondsPerSeed());
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(client.running()) << ended() << clientLog();
        if (std::chrono::steady_clock::now() > nextMinute) {
            killsAllowed += kKillsPerMinute;
            nextMinute += 60s;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(250, 1200)(random)));
        std::vector<std::string> windows = clientWindows();
        // The user means to stay: an exit question come late (after a page's leave question) is
        // answered No, and takes no other key.
        const std::vector<std::string> questions = display->findWindows(kExitQuestionTitle);
        for (const std::string& question : questions)
            display->key(question, "Escape");
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                                     [&](const std::string& window) {
                                         return std::find(questions.begin(), questions.end(), window) != questions.end();
                                     }),
                      windows.end());
        if (windows.empty())
            continue;
        const std::string& main = m_main;
        std::vector<std::string> others;
        for (const std::string& window : windows) {
            if (window != main)
                others.push_back(window);
        }
        const double roll = std::uniform_real_distribution<double>(0, 1)(random);
        ++userActions;
        if (std::getenv("QUELMARSAAS_CHAOS_TRACE")) {
            std::cerr << "chaos: roll " << roll << " windows:";
            for (const std::string& window : windows)
                std::cerr << " [" << display->windowName(window) << "]";
            std::cerr << " acts " << api->requestsFor("/act").size() << "\n";
        }
        if (roll < 0.25) {
            display->key(pickOf(windows), "Escape");
        } else if (roll < 0.40) {
            display->key(pickOf(windows), "Return");
        } else if (roll < 0.52 && !others.empty()) {
            display->requestClose(pickOf(others));
        } else if (roll < 0.70) {
            // A click on a page: the left half is a file input, the right half the page's own.
            const std::string window = pickOf(windows);
            display->click(window, chance(0.5) ? 60 : 300, 120);
        } else if (roll < 0.73) {
            // The user starts to leave and thinks better of it.
            display->requestClose(main);
            const std::string question = display->waitForWindow(kExitQuestionTitle, 5s);
            if (!question.empty())
                display->key(question, "Escape");
        } else if (roll < 0.80 && kills < killsAllowed) {
            const std::vector<pid_t> renderers = client.renderers();
            if (!renderers.empty()) {
                ::kill(renderers[std::uniform_int_distribution<size_t>(0, renderers.size() - 1)(random)], SIGKILL);
                ++kills;
            }
        } else {
            --userActions;
        }
    }

    // Calm: the pages stop and close their pop-ups; the user answers and closes what is left.
    // The main page says it has seen the calm (a step under way may still open a dialog until
    // then); a main page that has crashed too often shows the client's own page, whose button
    // the user presses.
    m_calm = true;
    bool onlyMain = false;
    // Each turn closes one window, so a turn stays short whatever is left.
    size_t turn = 0;
    WaitUntil(
        [&] {
            const std::vector<std::string> windows = clientWindows();
            const bool mainCalm = !api->requestsFor("/calmed").empty();
            onlyMain = windows.size() == 1 && windows.front() == m_main;
            if (onlyMain && mainCalm)
                return true;
            if (std::regex_search(display->windowName(m_main), std::regex(kCrashPageTitle))) {
                display->focus(m_main);
                display->key(m_main, "Tab");
                display->key(m_main, "Return");
            }
            // The exit question, come late, holds every other window: the user stays.
            const std::vector<std::string> questions = display->findWindows(kExitQuestionTitle);
            for (const std::string& question : questions)
                display->key(question, "Escape");
            std::vector<std::string> others;
            for (const std::string& window : windows) {
                if (window != m_main && std::find(questions.begin(), questions.end(), window) == questions.end())
                    others.push_back(window);
            }
            if (!others.empty()) {
                const std::string& window = others[turn++ % others.size()];
                display->requestClose(window);
                display->key(window, "Escape");
            }
            return false;
        },
        60s, 700ms);
    std::string left;
    for (const std::string& window : clientWindows())
        left += " [" + display->windowName(window) + "]";
    ASSERT_TRUE(client.running()) << ended() << clientLog();
    const size_t pageActions = api->requestsFor("/act").size();
    std::cout << "[ figure ] seed " << seed << ": " << pageActions << " page actions, " << userActions
              << " user actions, " << kills << " renderers killed in " << SecondsPerSeed() << " s\n";
    EXPECT_TRUE(onlyMain) << "windows left:" << left << "\n" << clientLog();
    // The main page still runs.
    const size_t beats = api->requestsFor("/beat").size();
    EXPECT_TRUE(WaitUntil([&] { return api->requestsFor("/beat").size() > beats + 1; }, 20s)) << clientLog();
    const std::optional<int> code = quitClient("^Main$");
    ASSERT_TRUE(code.has_value()) << "seed " << seed << "\n" << clientLog();
    EXPECT_EQ(*code, 0) << clientLog();
    EXPECT_TRUE(WaitUntil([] { return LiveEngineProcesses().empty(); }, 20s))
        << LiveEngineProcesses().size() << " engine processes left";
}

INSTANTIATE_TEST_SUITE_P(Seeds, PageChaos, ::testing::ValuesIn(Seeds()),
                         [](const ::testing::TestParamInfo<unsigned>& info) { return "seed" + std::to_string(info.param); });

} // namespace
} // namespace e2e
