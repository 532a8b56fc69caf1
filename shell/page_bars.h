// What the shell lays over a browser's page: the strip that names a host outside the service,
// and the find bar. Each browser (the main one and every pop-up) has its own, in its own window,
// which owns the bars; they are kept here from the first need until the browser closes. Owned by
// the shell window, made with it.
#pragma once

#include <QPointer>
#include <QString>

#include <cstddef>
#include <map>

class TChromium;
class TExternalSiteStrip;
class TFindBar;

// Main thread only.
class PageBars {
public:
    explicit PageBars(TChromium& chromium);

    // The browser's main frame is at the address: the strip names the site of its document when
    // that is outside the service (its host until the engine tells the document's origin).
    // hideStrip: the page has the whole screen, and the strip comes once it leaves.
    void AddressChanged(int browserId, const QString& url, bool hideStrip);
    // The engine told the origin of the document the browser shows: whoever made a blank or
    // written document, "null" for an opaque one.
    void DocumentOriginChanged(int browserId, const QString& origin, bool hideStrip);
    // Whose document the browser shows, as its strip names it: the host (the service's, or the
    // one outside it), and whether it is outside the service (so too while nobody's is known).
    struct ShownSite {
        QString host;
        bool outside = true;
    };
    ShownSite SiteShown(int browserId) const;
    // The main page enters or leaves full screen.
    void ShowForFullScreen(bool fullscreen);
    void OpenFindBar(int browserId);
    // "active/count", the engine's answer to the browser's find.
    void FindResult(int browserId, const QString& result);
    // The browser has closed (its window took its bars): what is kept of it goes.
    void BrowserClosed(int browserId);
    // The bars kept, of every browser.
    std::size_t KeptBars() const;

private:
    void showSite(int browserId, bool hideStrip);

    struct ShownDocument {
        QString address; // the main frame's, fully encoded
        QString origin; // its origin once the engine has told it
    };
    TChromium& m_chromium;
    std::map<int, ShownDocument> m_shownDocuments; // by browser id
    std::map<int, QPointer<TExternalSiteStrip>> m_externalSiteStrips; // by browser id, made when first needed
    std::map<int, QPointer<TFindBar>> m_findBars; // by browser id
};
