// What the shell lays over a browser's page: the strip that names a host outside the service,
// and the find bar. Each browser (the main one and every pop-up) has its own, in its own window.
#include "shell/uminibrowser.h"

#include "shell/ansi_text.h"
#include "shell/external_site_strip.h"
#include "shell/find_bar.h"
#include "shell/shell_messages.h"
#include "site/document_site.h"

void TMiniBrowserFrm::Chromium1AddressChange(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                             const ICefFrame* frame, const QString& url)
{
    if (browser && (!frame || frame->is_main()))
        PostMessage(this, WM_SHELL_ADDRESS_CHANGE, browser->get_identifier(), 0, url);
}

void TMiniBrowserFrm::Chromium1DocumentOriginChange(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                                    const QString& origin)
{
    if (browser)
        PostMessage(this, WM_SHELL_DOCUMENT_ORIGIN, browser->get_identifier(), 0, origin);
}

void TMiniBrowserFrm::AddressChangeMsg(int browserId, const QString& url)
{
    if (FExitConfirmed)
        return;
    if (browserId == Chromium1->MainBrowserId())
        m_mainPageAddress = url;
    // Another document, or the same one elsewhere: its origin is told again.
    m_shownDocuments[browserId] = ShownDocument { url, QString() };
    ShowDocumentSite(browserId);
}

void TMiniBrowserFrm::DocumentOriginMsg(int browserId, const QString& origin)
{
    if (FExitConfirmed)
        return;
    m_shownDocuments[browserId].origin = origin;
    ShowDocumentSite(browserId);
}

void TMiniBrowserFrm::ShowDocumentSite(int browserId)
{
    // The strip names the site of the document shown: whoever made a blank or written document,
    // never what the page says of itself.
    const ShownDocument& document = m_shownDocuments[browserId];
    const DocumentSite site = SiteOfDocument(document.address.toStdString(), document.origin.toStdString());
    // A document at no host whose origin is not told yet keeps the mark shown until it is.
    if (!site.known)
        return;
    const QString host = QString::fromStdString(site.outsideName);
    QPointer<TExternalSiteStrip>& strip = m_externalSiteStrips[browserId];
    if (site.service || host.isEmpty()) {
        if (strip)
            strip->ClearHost();
        return;
    }
    if (!strip) {
        strip = new TExternalSiteStrip();
        Chromium1->PlaceBar(browserId, strip, bpAbovePage);
    }
    if (strip) {
        strip->ShowHost(host);
        // The main page in full screen (the window frameless) shows it once it leaves.
        if (browserId == Chromium1->MainBrowserId() && m_pageFullScreen)
            strip->hide();
    }
}

void TMiniBrowserFrm::ShowPageBarsForFullScreen(bool fullscreen)
{
    // A page in full screen has the whole screen; the strip comes back when it leaves.
    const auto strip = m_externalSiteStrips.find(Chromium1->MainBrowserId());
    if (strip == m_externalSiteStrips.end() || !strip->second || strip->second->Host().isEmpty())
        return;
    strip->second->setVisible(!fullscreen);
}

void TMiniBrowserFrm::OpenFindBar(int browserId)
{
    QPointer<TFindBar>& bar = m_findBars[browserId];
    if (!bar) {
        bar = new TFindBar();
        TChromium* chromium = Chromium1.get();
        bar->OnFind = [chromium, browserId](const QString& text, bool forward, bool findNext) {
            chromium->Find(browserId, text, forward, findNext);
        };
        bar->OnClear = [chromium, browserId] { chromium->StopFinding(browserId); };
        bar->OnClose = [chromium, browserId] {
            chromium->StopFinding(browserId);
            chromium->FocusBrowser(browserId);
        };
        Chromium1->PlaceBar(browserId, bar, bpOverPageTopRight);
    }
    if (bar)
        bar->Open();
}

void TMiniBrowserFrm::Chromium1FindResult(TChromium* /*Sender*/, const ICefBrowserRef& browser, int count,
                                          int activeMatchOrdinal)
{
    if (browser)
        PostMessage(this, WM_SHELL_FIND_RESULT, browser->get_identifier(), 0,
                    QStringLiteral("%1/%2").arg(activeMatchOrdinal).arg(count));
}

void TMiniBrowserFrm::FindResultMsg(int browserId, const QString& result)
{
    const auto bar = m_findBars.find(browserId);
    const QStringList parts = result.split(QLatin1Char('/'));
    if (bar != m_findBars.end() && bar->second && parts.size() == 2)
        bar->second->ShowResult(parts[0].toInt(), parts[1].toInt());
}
