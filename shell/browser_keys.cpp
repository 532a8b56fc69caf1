// The browser's keys after the page: reload, back and forward, the zoom steps, find and print, in
// the main browser and in pop-ups.
#include "shell/browser_keys.h"

#include "engine/tchromium.h"
#include "shell/closing_sequence.h"
#include "shell/download_queue.h"
#include "shell/page_bars.h"
#include "shell/settings_menu.h"

BrowserKeys::BrowserKeys(TChromium& chromium, const ClosingSequence& closing, DownloadQueue& downloads,
                         SettingsMenu& menu, PageBars& bars)
    : m_chromium(chromium)
    , m_closing(closing)
    , m_downloads(downloads)
    , m_menu(menu)
    , m_bars(bars)
{
}

void BrowserKeys::Carry(BrowserKeyCommand command, int browserId)
{
    if (m_closing.FExitConfirmed)
        return;
    const bool main = browserId == m_chromium.MainBrowserId();
    // A load the user asked for starts the page's downloads afresh, as a new page's.
    if (command == BrowserKeyCommand::Reload || command == BrowserKeyCommand::ReloadIgnoreCache
        || command == BrowserKeyCommand::GoBack || command == BrowserKeyCommand::GoForward)
        m_downloads.ForgetQuestion();
    switch (command) {
    case BrowserKeyCommand::None: break;
    case BrowserKeyCommand::Reload: m_chromium.RunBrowserCommand(browserId, bcReload); break;
    case BrowserKeyCommand::ReloadIgnoreCache: m_chromium.RunBrowserCommand(browserId, bcReloadIgnoreCache); break;
    case BrowserKeyCommand::GoBack: m_chromium.RunBrowserCommand(browserId, bcGoBack); break;
    case BrowserKeyCommand::GoForward: m_chromium.RunBrowserCommand(browserId, bcGoForward); break;
    // The main browser's zoom is the settings menu's: the same steps, the same ZoomIndex.
    case BrowserKeyCommand::ZoomIn:
        if (main)
            m_menu.ZoomIn();
        else
            m_chromium.ZoomBrowser(browserId, ZoomMove::In);
        break;
    case BrowserKeyCommand::ZoomOut:
        if (main)
            m_menu.ZoomOut();
        else
            m_chromium.ZoomBrowser(browserId, ZoomMove::Out);
        break;
    case BrowserKeyCommand::ZoomReset:
        if (main)
            m_menu.ZoomReset();
        else
            m_chromium.ZoomBrowser(browserId, ZoomMove::Reset);
        break;
    case BrowserKeyCommand::Find: m_bars.OpenFindBar(browserId); break;
    // The print key prints the browser it came from, the main one too; unlike the menu's Print, it
    // may go straight to the default printer (--kiosk-printing).
    case BrowserKeyCommand::Print: m_chromium.PrintBrowser(browserId); break;
    }
}
