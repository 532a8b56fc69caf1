// The browser's keys after the page: reload, back and forward, the zoom steps, find and print, in
// the main browser and in pop-ups.
#include "shell/uminibrowser.h"

#include "shell/shell_messages.h"

void TMiniBrowserFrm::Chromium1ZoomGesture(TChromium* /*Sender*/, const ICefBrowserRef& browser, bool zoomIn)
{
    if (browser) {
        const BrowserKeyCommand command = zoomIn ? BrowserKeyCommand::ZoomIn : BrowserKeyCommand::ZoomOut;
        PostMessage(this, WM_SHELL_BROWSER_KEY, static_cast<uintptr_t>(command), browser->get_identifier());
    }
}

void TMiniBrowserFrm::BrowserKeyMsg(BrowserKeyCommand command, int browserId)
{
    if (FExitConfirmed)
        return;
    const bool main = browserId == Chromium1->MainBrowserId();
    // A load the user asked for starts the page's downloads afresh, as a new page's.
    if (command == BrowserKeyCommand::Reload || command == BrowserKeyCommand::ReloadIgnoreCache
        || command == BrowserKeyCommand::GoBack || command == BrowserKeyCommand::GoForward)
        ForgetDownloadQuestion();
    switch (command) {
    case BrowserKeyCommand::None: break;
    case BrowserKeyCommand::Reload: Chromium1->RunBrowserCommand(browserId, bcReload); break;
    case BrowserKeyCommand::ReloadIgnoreCache: Chromium1->RunBrowserCommand(browserId, bcReloadIgnoreCache); break;
    case BrowserKeyCommand::GoBack: Chromium1->RunBrowserCommand(browserId, bcGoBack); break;
    case BrowserKeyCommand::GoForward: Chromium1->RunBrowserCommand(browserId, bcGoForward); break;
    // The main browser's zoom and print are the settings menu's: the same steps, the same ZoomIndex.
    case BrowserKeyCommand::ZoomIn:
        if (main)
            Inczoom1Click();
        else
            Chromium1->ZoomBrowser(browserId, ZoomMove::In);
        break;
    case BrowserKeyCommand::ZoomOut:
        if (main)
            Deczoom1Click();
        else
            Chromium1->ZoomBrowser(browserId, ZoomMove::Out);
        break;
    case BrowserKeyCommand::ZoomReset:
        if (main)
            Resetzoom1Click();
        else
            Chromium1->ZoomBrowser(browserId, ZoomMove::Reset);
        break;
    case BrowserKeyCommand::Find: OpenFindBar(browserId); break;
    case BrowserKeyCommand::Print:
        if (main)
            Print1Click();
        else
            Chromium1->PrintBrowser(browserId);
        break;
    }
}
