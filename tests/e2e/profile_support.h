// What the profile and package tests share: a start page that downloads what the test asks for,
// and the window facts a desktop sees (the active window, a window's class).
#pragma once

#include "e2e_harness.h"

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

// Requests the server saw for the start page.
inline std::size_t StartRequests(const LoopbackServer& server)
{
    return server.requestsFor(kStartPath).size();
}

} // namespace e2e
