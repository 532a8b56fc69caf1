// A page whose renderer process died: loaded again by itself after a pause, a few times in a row,
// then the client's own page with a button that loads the address again.
#include "shell/renderer_recovery.h"

#include "engine/tchromium.h"
#include "shell/closing_sequence.h"
#include "site/start_address.h"

#include <QTimer>

RendererRecovery::RendererRecovery(TChromium& chromium, const ClosingSequence& closing)
    : m_chromium(chromium)
    , m_closing(closing)
{
    m_clock.start();
}

void RendererRecovery::RendererGone(int browserId)
{
    // Leaving: the browsers are closing and nothing is to come back.
    if (m_closing.Leaving())
        return;
    const RendererCrashAnswer answer = CountRendererCrash(m_crashes[browserId], m_clock.elapsed());
    if (answer == RendererCrashAnswer::Reload) {
        QTimer::singleShot(ReloadDelayMs, this, [this, browserId] {
            if (!m_closing.FExitConfirmed)
                m_chromium.ReloadBrowser(browserId);
        });
        return;
    }
    std::string address = m_chromium.BrowserAddress(browserId).toStdString();
    if (!IsReloadableAddress(address))
        address = StartURL;
    m_chromium.ShowHtmlInBrowser(browserId, QString::fromStdString(RendererCrashPageHtml(address)));
}

void RendererRecovery::BrowserClosed(int browserId)
{
    m_crashes.erase(browserId);
}
