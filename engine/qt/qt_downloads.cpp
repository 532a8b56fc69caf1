#include "engine/qt/qt_downloads.h"

#include "engine/qt/qt_engine_objects.h"
#include "engine/tchromium.h"

#include <QFileInfo>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <algorithm>

QtDownloads::QtDownloads(QWebEngineProfile* profile)
    : QObject(profile)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this,
        [this](QWebEngineDownloadRequest* download) { requested(download); });
}

void QtDownloads::addClient(QtDownloadClient* client) { m_clients.push_back(client); }

void QtDownloads::removeClient(QtDownloadClient* client)
{
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        if (it->second.client == client) {
            if (it->second.request)
                disconnect(it->second.request, nullptr, this, nullptr);
            it = m_targets.erase(it);
        } else {
            ++it;
        }
    }
}

void QtDownloads::requested(QWebEngineDownloadRequest* download)
{
    const auto known = m_targets.find(download->id());
    if (known != m_targets.end()) {
        // The engine resumes a download by itself after a network fault, and Qt asks again: it
        // keeps the place it was given, under the name the shell holds for it.
        const QFileInfo target(known->second.path);
        download->setDownloadDirectory(target.absolutePath());
        download->setDownloadFileName(target.fileName());
        if (known->second.request != download) {
            known->second.request = download;
            follow(download);
        }
        download->accept();
        return;
    }
    QtDownloadClient* client = nullptr;
    QtDownloadClient::Origin origin;
    for (QtDownloadClient* candidate : m_clients) {
        origin = candidate->downloadOrigin(download->page(), download->url());
        if (origin.owner) {
            client = candidate;
            break;
        }
    }
    if (!client)
        return; // no page of the client's (Qt cancels a download nobody accepts)
    QtDownloadItem item(download, origin.pageUrl);
    QtBeforeDownloadCallback callback;
    // The name as the server or the address gave it: Qt's own download name is that name placed
    // in Qt's default folder and made unique there, so "." would come as "Downloads".
    const QString suggested = download->suggestedFileName();
    origin.owner->RaiseBeforeDownload(origin.browser, &item, suggested, &callback);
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
    m_targets[download->id()] = { *callback.path, download, client, origin };
    follow(download);
    download->accept();
    client->downloadAccepted(origin.browserId, download->url());
}

void QtDownloads::settleHeld(uint32_t downloadId, bool goOn)
{
    const auto known = m_targets.find(downloadId);
    if (known == m_targets.end())
        return;
    const QPointer<QWebEngineDownloadRequest> request = known->second.request;
    if (!request) {
        m_targets.erase(known);
        return;
    }
    if (!goOn) {
        // A finished one has nothing left to cancel, and no report follows: it goes here.
        if (request->state() == QWebEngineDownloadRequest::DownloadCompleted)
            forget(downloadId);
        else
            request->cancel();
        return;
    }
    report(downloadId, request);
    // Settled when complete: the shell has taken it up and asks nothing more of it. One still
    // running reports on by itself, and one a fault stopped stays for the engine's resumption.
    if (request && request->state() == QWebEngineDownloadRequest::DownloadCompleted)
        forget(downloadId);
}

void QtDownloads::forget(uint32_t downloadId)
{
    const auto known = m_targets.find(downloadId);
    if (known == m_targets.end())
        return;
    if (known->second.request)
        disconnect(known->second.request, nullptr, this, nullptr);
    m_targets.erase(known);
}

void QtDownloads::report(quint32 id, QWebEngineDownloadRequest* download)
{
    const auto target = m_targets.find(id);
    if (target == m_targets.end() || target->second.request != download)
        return;
    const QtDownloadClient::Origin origin = target->second.origin;
    // Cancelled, it is over: the shell settles none it has cancelled.
    if (download->state() == QWebEngineDownloadRequest::DownloadCancelled) {
        disconnect(download, nullptr, this, nullptr);
        m_targets.erase(target);
    }
    QtDownloadItem current(download, origin.pageUrl);
    QtDownloadItemCallback itemCallback(download);
    origin.owner->RaiseDownloadUpdated(origin.browser, &current, &itemCallback);
}

void QtDownloads::follow(QWebEngineDownloadRequest* download)
{
    const quint32 id = download->id();
    auto updated = [this, id, download] { report(id, download); };
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, updated);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, updated);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, updated);
    connect(download, &QObject::destroyed, this, [this, id] {
        // Its pointer is null by now; a request that took over after a resumption is not.
        const auto target = m_targets.find(id);
        if (target != m_targets.end() && !target->second.request)
            m_targets.erase(target);
    });
}
