// What the profile and package tests share: a start page that downloads what the test asks for,
// and the window facts a desktop sees (the active window, a window's class).
#pragma once

#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace e2e {

// The start page sets a cookie that lasts a day and, while open, starts each download the test
// queues (the server answers /next with one path per line).
class DownloadingStartPage {
public:
    static constexpr const char* kCookie = "profile=kept";

    explicit DownloadingStartPage(LoopbackServer& server)
    {
        server.handle(kStartPath, [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", std::string(kCookie) + "; Max-Age=86400; Path=/");
            response.set_content(kHtml, "text/html");
        });
        server.handle("/next", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(m_lock);
            std::string text;
            for (const std::string& path : m_queue)
                text += path + "\n";
            m_queue.clear();
            response.set_header("Cache-Control", "no-store");
            response.set_content(text, "text/plain");
        });
        server.handle("/report.pdf", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment; filename=\"report.pdf\"");
            response.set_content("%PDF-1.4\n%%EOF\n", "application/pdf");
        });
    }
    void download(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(path);
    }

private:
    static constexpr const char* kHtml = R"html(<html><head><title>Profile</title></head><body>
<script>
async function poll() {
  try {
    const answer = await (await fetch('/next', { cache: 'no-store' })).text();
    for (const path of answer.split('\n').filter(Boolean)) {
      const frame = document.createElement('iframe');
      frame.style.display = 'none';
      frame.src = path;
      document.body.appendChild(frame);
    }
  } catch (e) {}
  setTimeout(poll, 100);
}
poll();
</script></body></html>)html";

    std::mutex m_lock;
    std::vector<std::string> m_queue;
};

inline std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The window the window manager calls active (decimal id, as xdotool prints it).
inline std::string ActiveWindow(const XDisplay& display)
{
    return Trimmed(display.run({ "xdotool", "getactivewindow" }).output);
}

inline bool Minimize(const XDisplay& display, const std::string& window)
{
    return display.run({ "xdotool", "windowminimize", "--sync", window }).exitCode == 0;
}

// The WM_CLASS property as xprop prints it: WM_CLASS(STRING) = "instance", "class".
inline std::string WindowClass(const XDisplay& display, const std::string& window)
{
    return Trimmed(display.run({ "xprop", "-id", window, "WM_CLASS" }).output);
}

// Whether the desktop's opener is asked to open the path before the timeout.
inline bool WaitForOpened(const OpenerStub& opener, const std::string& path, std::chrono::milliseconds timeout = 20s)
{
    return WaitUntil(
        [&] {
            const std::vector<std::string> calls = opener.calls();
            return std::find(calls.begin(), calls.end(), path) != calls.end();
        },
        timeout);
}

// Requests the server saw for the start page.
inline std::size_t StartRequests(const LoopbackServer& server)
{
    return server.requestsFor(kStartPath).size();
}

// A later start with these options, while the window is minimised (something else has the
// desktop's attention): it ends with 0 at once, makes no request for the start page, and leaves
// the running client's window the active one.
inline void ExpectHandOver(const XDisplay& display, const LoopbackServer& server, const std::string& window,
                           const ClientProcess::Options& options)
{
    ASSERT_TRUE(Minimize(display, window));
    // The window manager takes a moment to move the focus away.
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow(display) != window; }, 10s)) << ActiveWindow(display);
    const std::size_t requests = StartRequests(server);
    ClientProcess later;
    ASSERT_TRUE(later.start(options));
    EXPECT_EQ(later.waitForExit(15s), 0);
    EXPECT_TRUE(WaitUntil([&] { return ActiveWindow(display) == window; }, 10s)) << ActiveWindow(display);
    EXPECT_EQ(StartRequests(server), requests);
}

// Kills the client outright, which leaves its lock and socket behind, and starts it again with
// the options: the new run loads the start page and shows its window.
inline void ExpectStartAfterKill(ClientProcess& client, LoopbackServer& server, const XDisplay& display,
                                 const ClientProcess::Options& options, const std::string& windowTitle)
{
    ASSERT_EQ(::kill(client.pid(), SIGKILL), 0);
    ASSERT_TRUE(client.waitForExit(10s));
    client.terminate(); // its engine helpers too
    server.clearRequests();
    ASSERT_TRUE(client.start(options));
    EXPECT_TRUE(server.waitForRequest([](const RecordedRequest& r) { return r.path == kStartPath; }, 60s));
    EXPECT_FALSE(display.waitForWindow(windowTitle, 60s).empty());
    EXPECT_TRUE(client.running());
}

} // namespace e2e
