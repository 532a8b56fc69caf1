// Links and scripts of a page that lead to a program of the desktop. Qt WebEngine hands such an
// address, once its own rule let it through (QWebEngineSettings::UnknownUrlSchemePolicy at its default:
// only on a click in the page), to QDesktopServices::openUrl,
// which would start the desktop's opener unasked: the address comes here instead (a URL handler
// for its scheme, set as the page asks to go there), the user is asked, naming the site and the
// program, and the opener starts only on 打开. The client's own schemes are never a page's to go to.
// A pop-up opened straight onto such an address, which has shown nothing, goes once the address
// is dealt with (after the question, when one is asked).
#pragma once

#include "policies/external_links.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <vector>

class QWebEnginePage;
class QWebEngineProfile;

// One for the profile, its child; ends with it. Main thread only.
class QtExternalLinks : public QObject {
    Q_OBJECT
public:
    // The profile's, made when first needed.
    static QtExternalLinks& of(QWebEngineProfile* profile);
    ~QtExternalLinks() override;

    // The page asks to go to the address (any frame); false: it may not, and stays where it is.
    bool navigationRequested(QWebEnginePage* page, const QUrl& url);

public slots:
    // QDesktopServices' handler for the schemes of programs: the engine would have the desktop
    // open the address now.
    void openUrl(const QUrl& url);

private:
    explicit QtExternalLinks(QWebEngineProfile* profile);
    void ask(QWebEnginePage* page, const QUrl& url, const QString& site, bool service, const QString& program);

    struct Asked {
        QPointer<QWebEnginePage> page;
        QUrl url;
    };
    std::vector<Asked> m_asked; // the pages that last asked for each address, oldest first
    QSet<QString> m_schemes; // schemes whose URL handler is set
    ExternalLinkAllowances m_allowances;
};
