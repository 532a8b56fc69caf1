// A page whose renderer process died: loaded again by itself after a pause, a few times in a row,
// then the client's own page with a button that loads the address again. Pop-ups the same way,
// each in its own window.
#include "shell/uminibrowser.h"

#include "shell/shell_messages.h"
#include "site/start_address.h"

void TMiniBrowserFrm::Chromium1RenderProcessTerminated(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                                       TCefTerminationStatus status)
{
    if (browser)
        PostMessage(this, WM_SHELL_RENDERER_GONE, static_cast<uintptr_t>(browser->get_identifier()), status);
}

void TMiniBrowserFrm::RendererGoneMsg(int browserId)
{
    // Leaving: the browsers are closing and nothing is to come back.
    if (FExitConfirmed || FBrowserGone.load())
        return;
    const RendererCrashAnswer answer = CountRendererCrash(m_rendererCrashes[browserId], m_crashClock.elapsed());
    if (answer == RendererCrashAnswer::Reload) {
        QTimer::singleShot(RendererReloadDelayMs, this, [this, browserId] {
            if (!FExitConfirmed)
                Chromium1->ReloadBrowser(browserId);
        });
        return;
    }
    std::string address = Chromium1->BrowserAddress(browserId).toStdString();
    if (!IsReloadableAddress(address))
        address = StartURL;
    Chromium1->ShowHtmlInBrowser(browserId, QString::fromStdString(RendererCrashPageHtml(address)));
}
