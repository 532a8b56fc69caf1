// The downloads of the profile every browser uses: where each goes (asked of the component whose
// page started it), its updates to that component, the engine's own resumption after a network
// fault, and the answer to a download the shell keeps behind a question of its own.
//
// Owned by the engine (QtWebEngine), made with the profile and gone with it. A download leaves its
// list once it is cancelled, once the shell has settled it or is done with it, or when Qt lets its
// request go; a completed one the shell says nothing of stays known, as the shell may keep it
// behind its question and settle it later. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QtBrowser;
class TChromium;

// A component's side of its pages' downloads (QtChromiumBackend).
class QtDownloadClient {
public:
    // Whose download it is, as the shell is to hear of it.
    struct Origin {
        TChromium* owner = nullptr;
        std::shared_ptr<QtBrowser> browser; // a pop-up's downloads are the main browser's
        int browserId = 0; // the browser whose page started it
        QString pageUrl; // of the page that started it (fully encoded)
    };
    // Null origin.owner: not a page of this component.
    virtual Origin downloadOrigin(const QWebEnginePage* page, const QUrl& downloadUrl) const = 0;
    // The download was accepted into its place.
    virtual void downloadAccepted(int browserId, const QUrl& downloadUrl) = 0;

protected:
    ~QtDownloadClient() = default;
};

class QtDownloads : public QObject {
public:
    explicit QtDownloads(QWebEngineProfile* profile);

    void addClient(QtDownloadClient* client);
    void removeClient(QtDownloadClient* client);
    // A download the shell keeps behind a question: going on, its state is reported once more (the
    // transfer the page's own request started goes on: asking for the address again would be
    // another request); else it is cancelled, or forgotten when it had finished. An id no longer
    // known is ignored.
    void settleHeld(uint32_t downloadId, bool goOn);
    // A finished download the shell is done with: no more reports, and nothing kept of it.
    void forget(uint32_t downloadId);
    // Downloads known now.
    int followedCount() const { return int(m_targets.size()); }

private:
    void requested(QWebEngineDownloadRequest* download);
    // Raises the download's updates to the shell while it runs.
    void follow(QWebEngineDownloadRequest* download);
    void report(quint32 id, QWebEngineDownloadRequest* download);

    struct Target {
        QString path;
        QPointer<QWebEngineDownloadRequest> request;
        QtDownloadClient* client = nullptr;
        QtDownloadClient::Origin origin;
    };
    std::map<quint32, Target> m_targets; // by the download's id
    std::vector<QtDownloadClient*> m_clients;
};
