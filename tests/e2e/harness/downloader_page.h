// A page that downloads what its server queues: it asks "/next" (one entry a line) and starts each
// entry, so a test decides what is downloaded and when.
#pragma once

#include "loopback_server.h"

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace e2e {

// The page asks the server what to download next and starts each in a hidden frame of its own,
// so several can run at once and none cancels another. "popup:" entries go through a pop-up,
// "main:" ones through the page itself, as a clicked link does.
inline constexpr const char* kDownloaderPage = R"html(<html><head><title>Downloads</title></head><body>
<script>
async function poll() {
  try {
    const answer = await (await fetch('/next', { cache: 'no-store' })).text();
    for (const entry of answer.split('\n').filter(Boolean)) {
      if (entry.startsWith('main:')) {
        location.href = entry.substring(5);
        continue;
      }
      if (entry.startsWith('popup:')) {
        window.open(entry.substring(6), 'dl', 'width=400,height=300');
        continue;
      }
      const frame = document.createElement('iframe');
      frame.style.display = 'none';
      frame.src = entry;
      document.body.appendChild(frame);
    }
  } catch (e) {}
  setTimeout(poll, 100);
}
poll();
</script></body></html>)html";


// Serves kDownloaderPage at a path of the server and answers its "/next" with what the test has
// queued since. The test thread queues; the server's threads answer.
class DownloadQueue {
public:
    DownloadQueue(LoopbackServer& server, const std::string& pagePath)
    {
        server.page(pagePath, kDownloaderPage);
        server.handle("/next", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(m_lock);
            std::string text;
            for (const std::string& entry : m_queue)
                text += entry + "\n";
            m_queue.clear();
            response.set_header("Cache-Control", "no-store");
            response.set_content(text, "text/plain");
        });
    }

    void download(std::initializer_list<std::string> paths)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.insert(m_queue.end(), paths.begin(), paths.end());
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_queue;
};

} // namespace e2e
