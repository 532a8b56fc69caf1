#include "engine/qt/qt_clipboard.h"

#include "policies/clipboard_access.h"

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace {
void applyFor(QWebEnginePage* page, const QUrl& address)
{
    // QUrl gives the host lower case and without its port.
    const PermissionOrigin origin { address.scheme().toStdString(), address.host().toStdString() };
    QWebEngineSettings* settings = page->settings();
    // Writing takes the clipboard access; reading takes paste as well, which no page gets.
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, PageMayWriteClipboard(origin));
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
}
} // namespace

void FollowClipboardAccess(QWebEnginePage* page)
{
    applyFor(page, page->url());
    // The engine asks the page's settings when the script writes: the address shown then counts.
    QObject::connect(page, &QWebEnginePage::urlChanged, page, [page](const QUrl& address) { applyFor(page, address); });
}
