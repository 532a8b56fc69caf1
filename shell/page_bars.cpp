// What the shell lays over a browser's page: the strip that names a host outside the service,
// and the find bar.
#include "shell/page_bars.h"

#include "engine/tchromium.h"
#include "shell/external_site_strip.h"
#include "shell/find_bar.h"
#include "site/document_site.h"
#include "site/service_scope.h"

#include <QStringList>

PageBars::PageBars(TChromium& chromium)
    : m_chromium(chromium)
{
}

void PageBars::AddressChanged(int browserId, const QString& url, bool hideStrip)
{
    // Another document, or the same one elsewhere: its origin is told again.
    m_shownDocuments[browserId] = ShownDocument { url, QString() };
    showSite(browserId, hideStrip);
}

void PageBars::DocumentOriginChanged(int browserId, const QString& origin, bool hideStrip)
{
    m_shownDocuments[browserId].origin = origin;
    showSite(browserId, hideStrip);
}

void PageBars::showSite(int browserId, bool hideStrip)
{
    // The site of the document shown, never what the page says of itself.
    const ShownDocument& document = m_shownDocuments[browserId];
    const DocumentSite site = SiteOfDocument(document.address.toStdString(), document.origin.toStdString());
    // A document at no host whose origin is not told yet keeps the mark shown until it is.
    if (!site.known)
        return;
    const QString host = QString::fromStdString(site.outsideName);
    const auto known = m_externalSiteStrips.find(browserId);
    if (site.service || host.isEmpty()) {
        // A page of the service needs no strip: none is made for it.
        if (known != m_externalSiteStrips.end() && known->second)
            known->second->ClearHost();
        return;
    }
    QPointer<TExternalSiteStrip>& strip = m_externalSiteStrips[browserId];
    if (!strip) {
        strip = new TExternalSiteStrip();
        m_chromium.PlaceBar(browserId, strip, bpAbovePage);
    }
    if (strip) {
        strip->ShowHost(host);
        if (hideStrip)
            strip->hide();
    }
}

PageBars::ShownSite PageBars::SiteShown(int browserId) const
{
    const auto known = m_shownDocuments.find(browserId);
    if (known == m_shownDocuments.end())
        return ShownSite();
    const std::string address = known->second.address.toStdString();
    const std::string origin = known->second.origin.toStdString();
    const DocumentSite site = SiteOfDocument(address, origin);
    ShownSite shown;
    shown.outside = !site.known || !site.service;
    shown.host = QString::fromStdString(
        site.service ? AuthorityOf(origin.empty() ? address : origin).host : site.outsideName);
    return shown;
}

void PageBars::ShowForFullScreen(bool fullscreen)
{
    // A page in full screen has the whole screen; the strip comes back when it leaves.
    const auto strip = m_externalSiteStrips.find(m_chromium.MainBrowserId());
    if (strip == m_externalSiteStrips.end() || !strip->second || strip->second->Host().isEmpty())
        return;
    strip->second->setVisible(!fullscreen);
}

void PageBars::OpenFindBar(int browserId)
{
    QPointer<TFindBar>& bar = m_findBars[browserId];
    if (!bar) {
        bar = new TFindBar();
        TChromium* chromium = &m_chromium;
        bar->OnFind = [chromium, browserId](const QString& text, bool forward, bool findNext) {
            chromium->Find(browserId, text, forward, findNext);
        };
        bar->OnClear = [chromium, browserId] { chromium->StopFinding(browserId); };
        bar->OnClose = [chromium, browserId] {
            chromium->StopFinding(browserId);
            chromium->FocusBrowser(browserId);
        };
        m_chromium.PlaceBar(browserId, bar, bpOverPageTopRight);
    }
    if (bar)
        bar->Open();
}

void PageBars::FindResult(int browserId, const QString& result)
{
    const auto bar = m_findBars.find(browserId);
    const QStringList parts = result.split(QLatin1Char('/'));
    if (bar != m_findBars.end() && bar->second && parts.size() == 2)
        bar->second->ShowResult(parts[0].toInt(), parts[1].toInt());
}

void PageBars::BrowserClosed(int browserId)
{
    m_externalSiteStrips.erase(browserId);
    m_shownDocuments.erase(browserId);
    m_findBars.erase(browserId);
}

std::size_t PageBars::KeptBars() const
{
    return m_externalSiteStrips.size() + m_findBars.size();
}
