// Downloads of the component's pages: where each goes, and its updates to the shell.
#include "engine/qt/qt_chromium.h"

#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_document_origin.h"
#include "engine/qt/qt_web_page.h"
#include "engine/tchromium.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>

// ^Downloads

void QtChromiumBackend::downloadRequested(QWebEngineDownloadRequest* download)
{
    QtBrowserHost* browser = findPage(download->page());
    if (!browser)
        return; // another component's page
    // Every pop-up of the component was opened by the main browser's page (or by a pop-up of it):
    // its downloads (an export opened in a new window) are the main browser's.
    std::shared_ptr<QtBrowser> ref = browser->ref();
    if (browser->popup()) {
        if (QtBrowserHost* main = mainBrowser(); main && !main->closing())
            ref = main->ref();
    }
    const auto known = m_downloadTargets.find(download->id());
    if (known != m_downloadTargets.end()) {
        // The engine resumes a download by itself after a network fault, and Qt asks again: it
        // keeps the place it was given, under the name the shell holds for it.
        const QFileInfo target(known->second.path);
        download->setDownloadDirectory(target.absolutePath());
        download->setDownloadFileName(target.fileName());
        if (known->second.request != download) {
            known->second.request = download;
            known->second.report = followDownload(ref, download, known->second.pageUrl);
        }
        download->accept();
        return;
    }
    const QString pageUrl = startingPageUrl(*browser, download->url());
    QtDownloadItem item(download, pageUrl);
    QtBeforeDownloadCallback callback;
    // The name as the server or the address gave it: Qt's own download name is that name placed
    // in Qt's default folder and made unique there, so "." would come as "Downloads".
    const QString suggested = download->suggestedFileName();
    m_owner.RaiseBeforeDownload(ref, &item, suggested, &callback);
    if (!callback.path) {
        // No answer means no download.
        download->cancel();
        return;
    }
    // The shell never asks for a dialog; the path given is used as it is (for a download the
    // shell keeps behind a question, a place of its own out of the download folder).
    const QFileInfo target(*callback.path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    m_downloadTargets[download->id()] = { *callback.path, download, pageUrl, followDownload(ref, download, pageUrl) };
    download->accept();
    closeIfOnlyDownload(browser->id(), download->url());
}

QString QtChromiumBackend::startingPageUrl(const QtBrowserHost& browser, const QUrl& downloadUrl) const
{
    // The site of the document shown, once the page has told it: a blank page, a written one and
    // a pop-up opened straight onto the download have the origin of the page that made them.
    if (const QtDocumentOrigin* origin = QtDocumentOrigin::of(browser.page()); origin && !origin->origin().isEmpty())
        return origin->origin();
    // Until then, a pop-up opened straight onto the download has shown nothing of its own: the
    // page that opened it started the download. Every pop-up was opened by the main browser's page or by
    // one of its pop-ups, which have shown something.
    const QUrl shown = browser.page() ? browser.page()->url() : QUrl();
    const bool nothingShown = shown.isEmpty() || shown.host().isEmpty() || shown == downloadUrl;
    if (browser.popup() && nothingShown) {
        if (QtBrowserHost* main = mainBrowser(); main && main->page())
            return main->page()->url().toString(QUrl::FullyEncoded);
    }
    return shown.toString(QUrl::FullyEncoded);
}

void QtChromiumBackend::settleHeldDownload(uint32_t downloadId, bool goOn)
{
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, downloadId, goOn] {
            // The transfer the page's own request started goes on: asking for the address again
            // would be another request (a POST's answer, a link that works once, a blob: address
            // the page has let go).
            const auto known = m_downloadTargets.find(downloadId);
            if (known == m_downloadTargets.end() || !known->second.request)
                return;
            if (!goOn)
                known->second.request->cancel();
            else if (known->second.report)
                known->second.report();
        },
        Qt::QueuedConnection);
}

void QtChromiumBackend::closeIfOnlyDownload(int id, const QUrl& downloadUrl)
{
    // A pop-up opened straight onto a download shows nothing and never will: it goes, as in a
    // browser. The download lives on in the profile.
    QtBrowserHost* browser = find(id);
    if (!browser || !browser->popup() || !browser->page() || !browser->window())
        return;
    // Its address is the download's, never a document's: nothing was shown in it.
    const QUrl shown = browser->page()->url();
    const bool nothingShown = shown.isEmpty() || shown == QUrl(QStringLiteral("about:blank")) || shown == downloadUrl;
    if (nothingShown && browser->page()->requestedUrl() == downloadUrl && !browser->page()->history()->canGoBack())
        QMetaObject::invokeMethod(browser->window(), &QWidget::close, Qt::QueuedConnection);
}

std::function<void()> QtChromiumBackend::followDownload(const std::shared_ptr<QtBrowser>& ref,
                                                        QWebEngineDownloadRequest* download, const QString& pageUrl)
{
    auto updated = [this, ref, download, pageUrl] {
        if (download->state() == QWebEngineDownloadRequest::DownloadInterrupted) {
            // Qt writes into "<name>.download" beside the target and keeps it after a fault for a
            // resume this client never asks for: it would only hold the space a next download needs.
            QFile::remove(QDir(download->downloadDirectory()).filePath(download->downloadFileName()
                                                                       + QStringLiteral(".download")));
        }
        QtDownloadItem current(download, pageUrl);
        QtDownloadItemCallback itemCallback(download);
        m_owner.RaiseDownloadUpdated(ref, &current, &itemCallback);
    };
    QObject::connect(download, &QWebEngineDownloadRequest::stateChanged, m_context.get(), updated);
    QObject::connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, m_context.get(), updated);
    QObject::connect(download, &QWebEngineDownloadRequest::totalBytesChanged, m_context.get(), updated);
    return updated;
}
