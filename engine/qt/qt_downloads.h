// The downloads of the profile every browser uses: where each goes (asked of the component whose
// page started it), its updates to that component, the engine's own resumption after a network
// fault, and the downloads the shell holds until it lets them go on.
//
// Owned by the engine (QtWebEngine), made with the profile and gone with it; each download it
// follows goes from its lists once the download has ended. Main thread only.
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
    // A held download the shell let go on is asked for again from the browser's page.
    virtual void fetchAgain(int browserId, const QUrl& downloadUrl) = 0;

protected:
    ~QtDownloadClient() = default;
};

class QtDownloads : public QObject {
public:
    explicit QtDownloads(QWebEngineProfile* profile);

    void addClient(QtDownloadClient* client);
    void removeClient(QtDownloadClient* client);
    // A download held when it was asked for goes on, or is cancelled. An id no longer held is
    // ignored.
    void settleHeld(uint32_t downloadId, bool goOn);
    // Downloads followed now (under way, or ended by a fault the engine may resume from).
    int followedCount() const { return int(m_targets.size()); }

private:
    void requested(QWebEngineDownloadRequest* download);
    // Raises the download's updates to the shell while it runs, and lets it go once it has ended.
    void follow(QWebEngineDownloadRequest* download);

    struct Target {
        QString path;
        QPointer<QWebEngineDownloadRequest> request;
        QtDownloadClient* client = nullptr;
        QtDownloadClient::Origin origin;
    };
    std::map<quint32, Target> m_targets; // by the download's id
    struct Held {
        QtDownloadClient* client = nullptr;
        int browserId = 0;
        QUrl url; // asked for again when let go
    };
    std::map<quint32, Held> m_held; // by the download's id, until settled
    std::vector<QtDownloadClient*> m_clients;
};
