// Notices the end of a page's renderer process from the process itself. The engine tells of a
// renderer's death only once its own call into the client has returned; a dialog the page waits
// for (alert, confirm, prompt, leaving, the file chooser) runs a loop of its own inside such a
// call, and without this would stay up for a document that is gone, and keep the page from being
// loaded again, until the user answered it.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;
class QWebEnginePage;

// Main thread only. Watches the renderer the page has when it is made, while it lives; gone runs
// at most once. Where the process cannot be watched (no renderer, not one of this client's, a
// kernel without process handles) it watches nothing, and the engine's own word is all there is.
// Ends the page's renderer process at once (as a crash would), when it is one of this client's.
// False when there is none to end.
bool EndRendererProcess(const QWebEnginePage& page);

class QtRendererWatch {
public:
    QtRendererWatch(const QWebEnginePage& page, std::function<void()> gone);
    ~QtRendererWatch();
    QtRendererWatch(const QtRendererWatch&) = delete;
    QtRendererWatch& operator=(const QtRendererWatch&) = delete;

private:
    int m_handle = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
