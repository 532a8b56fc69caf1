// Fixed policies over the browser: F12 swallowed, the main browser's context menu trimmed,
// certificate errors refused, failed loads retried on the next service host, resources let through.
#include "shell/uminibrowser.h"

#include "engine/tcefapplication.h"
#include "shell/ansi_text.h"
#include "policies/certificate_policy.h"
#include "policies/context_menu_policy.h"
#include "policies/browser_keys.h"
#include "policies/key_policy.h"
#include "shell/shell_messages.h"
#include "site/failover.h"
#include "site/reconnect_probe.h"

void TMiniBrowserFrm::ApplicationEvents1Message(const TMsg& Msg, bool& Handled)
{
    if (ApplicationHookDrops(Msg))
        Handled = true;
}

void TMiniBrowserFrm::Chromium1PreKeyEvent(TChromium* /*Sender*/, const ICefBrowserRef& /*browser*/,
                                           const TCefKeyEvent* event, const TMsg* osEvent,
                                           bool& isKeyboardShortcut, bool& Result)
{
    const PreKeyDecision decision = DecidePreKeyEvent(event, osEvent);
    Result = decision.result;
    if (decision.isKeyboardShortcut)
        isKeyboardShortcut = true;
}

void TMiniBrowserFrm::Chromium1KeyEvent(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                        const TCefKeyEvent* event, const TMsg* osEvent, bool& Result)
{
    Result = DecideKeyEventHandled(event, osEvent);
    if (Result || !browser)
        return;
    // A key the page left does what it does in a browser.
    const BrowserKeyCommand command = BrowserKeyCommandFor(event);
    if (command == BrowserKeyCommand::None)
        return;
    Result = true;
    PostMessage(this, WM_SHELL_BROWSER_KEY, static_cast<uintptr_t>(command), browser->get_identifier());
}

void TMiniBrowserFrm::Chromium1BeforeContextMenu(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                                 const ICefFrame* /*frame*/, const ICefContextMenuParams* /*params*/,
                                                 ICefMenuModel* model)
{
    if (Chromium1->IsMainBrowser(browser) && model)
        RemoveLeadingMenuEntries(*model);
}

void TMiniBrowserFrm::Chromium1CertificateError(TChromium* /*Sender*/, const ICefBrowserRef& /*browser*/,
                                                int certError, const QString& requestUrl,
                                                const ICefSslInfo* /*sslInfo*/, ICefRequestCallback* /*callback*/,
                                                bool& Result)
{
    const std::string text = CertificateErrorLogText(certError, Narrow(requestUrl));
    CefDebugLog(Widen(text), kCertificateErrorLogSeverity);
    Result = false;
}

void TMiniBrowserFrm::Chromium1LoadError(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                         const ICefFrame* frame, int errorCode, const QString& /*errorText*/,
                                         const QString& failedUrl)
{
    const std::optional<std::string> address = CountLoadErrorAndPickAddress(Narrow(failedUrl));
    if (address)
        Chromium1->NavigateTo(Widen(*address));
    // Where no backup host is tried, the main page stays on the error: it comes back by itself.
    const bool switched = address && !address->empty();
    if (!switched && browser && !browser->is_popup() && (!frame || frame->is_main()) && IsNetworkLoadError(errorCode))
        PostMessage(this, WM_SHELL_NETWORK_FAILED, 0, 0, failedUrl);
}

void TMiniBrowserFrm::Chromium1BeforeResourceLoad(TChromium* /*Sender*/, const ICefBrowserRef& /*browser*/,
                                                  const ICefFrame* /*frame*/, const ICefRequest* /*request*/,
                                                  ICefRequestCallback* /*callback*/, TCefReturnValue& Result)
{
    Result = kResourceLoadAnswer;
}

void TMiniBrowserFrm::Chromium1ResourceResponse(TChromium* /*Sender*/, const ICefBrowserRef& /*browser*/,
                                                const ICefFrame* /*frame*/, const ICefRequest* /*request*/,
                                                const ICefResponse* /*response*/, bool& Result)
{
    Result = false;
}
