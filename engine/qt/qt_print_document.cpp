#include "engine/qt/qt_print_document.h"

#include "engine/qt/qt_print_request.h"
#include "engine/qt/qt_page_going.h"

#include <QWebEngineSettings>

namespace {
// setHtml carries the document in a data: address, which Qt limits to 2 MB; larger ones are served
// from the print scheme, with a <base> for their relative addresses.
constexpr int kLargestInPlace = 1536 * 1024;
} // namespace

QtPrintDocument::QtPrintDocument(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    s->setAttribute(QWebEngineSettings::PrintElementBackgrounds, false);
}

QtPrintDocument::~QtPrintDocument()
{
    MarkPageGoing(*this);
}

void QtPrintDocument::show(const QString& html, const QUrl& baseUrl, QtPrintRequests* requests)
{
    m_loading = true;
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() <= kLargestInPlace || !requests) {
        setHtml(html, baseUrl);
        return;
    }
    const QByteArray base = "<base href=\"" + baseUrl.toString(QUrl::FullyEncoded).toUtf8().replace('"', "%22") + "\">";
    // After the doctype, which must stay first to keep the document's mode.
    const int doctypeEnd = bytes.startsWith("<!DOCTYPE") ? bytes.indexOf('>') + 1 : 0;
    load(requests->serveDocument(bytes.left(doctypeEnd) + base + bytes.mid(doctypeEnd)));
}

bool QtPrintDocument::acceptNavigationRequest(const QUrl& /*url*/, NavigationType /*type*/, bool isMainFrame)
{
    // The copy's own load, and its frames'; a refresh or anything after is refused.
    if (!isMainFrame)
        return true;
    const bool first = m_loading;
    m_loading = false;
    return first;
}
