// The first load's answer: a host that takes the connection and never answers would keep the
// overlay up for good, so until a server has answered a load of the main browser, a main-frame
// load without an answer is given up after a while and reported as timed out, which the failover
// treats as any failed load. Once the service is up, long requests are its own business.
#include "shell/uminibrowser.h"

#include "shell/shell_messages.h"

void TMiniBrowserFrm::Chromium1LoadingStateChange(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                                  bool isLoading, bool /*canGoBack*/, bool /*canGoForward*/)
{
    // The first load starts before the browser is reported created: it is told by not being a pop-up.
    if (browser && !browser->is_popup())
        PostMessage(this, WM_SHELL_LOADING, isLoading ? 1 : 0, 0);
}

void TMiniBrowserFrm::Chromium1LoadStart(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                         const ICefFrame* frame)
{
    if (browser && !browser->is_popup() && (!frame || frame->is_main()))
        PostMessage(this, WM_SHELL_RESPONSE, 0, 0);
}

void TMiniBrowserFrm::LoadingMsg(bool isLoading)
{
    // A new load of the main page (the user's, or the one after the network came back): the error
    // is no longer shown.
    if (isLoading)
        StopReconnectWatch();
    if (!isLoading)
        Timer4->stop();
    else if (!m_serviceAnswered && !FExitConfirmed)
        Timer4->start(FirstLoadResponseLimitMs);
}

void TMiniBrowserFrm::ResponseMsg()
{
    Timer4->stop();
}

void TMiniBrowserFrm::LoadEndMsg(bool answered)
{
    // A failed first load also ends, and the failover then asks the next host: that host may be the
    // silent one, so the limit holds until a server has answered a load and the service is up.
    if (answered) {
        m_serviceAnswered = true;
        m_reconnectUrl.clear();
        m_reconnectProbes = 0;
    }
    Timer4->stop();
    StartOverlayHide();
}

void TMiniBrowserFrm::Timer4Timer()
{
    if (!m_serviceAnswered && !FExitConfirmed)
        Chromium1->AbandonMainFrameLoad(ERR_TIMED_OUT);
}
