// One client per profile. The first start of a profile holds the profile's lock for its whole
// run and answers later starts over a local socket that only its own user can reach, and only a
// few at a time; a later start finds the socket through the lock file, asks the holder to bring
// its window forward and ends before any engine is started.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Held, // this process holds the profile now
        Taken, // another live process of this user holds it
        TakenByAnotherUser, // the lock file is another user's: their client shares this profile folder
        Unavailable, // no lock could be made (the profile folder cannot be written): no guard
    };

    // profileFolder: the browser profile's folder ("User Data"); made when missing.
    explicit SingleInstance(const QString& profileFolder, QObject* parent = nullptr);
    ~SingleInstance() override; // gives the socket and then the lock back

    // The lock is the kernel's (flock): it goes with the process that held it, however that
    // process ended, so a crashed client never blocks a start.
    Claim claim();
    QString problem() const { return m_problem; } // why the claim was Unavailable

    // After a Held claim: answers later starts from the application's event loop, and writes
    // the socket's path into the lock file for them.
    bool listen();
    // Later starts get no answer from now on; the lock is kept until this object goes.
    void stopAnswering();

    // After a Taken claim: asks the holder to activate its window, handing it the launcher's
    // start-up token (empty: none); true once it has answered. Needs no application object.
    // Bounded by timeoutMs.
    bool handOver(int timeoutMs = 5000, const QByteArray& startupToken = QByteArray()) const;

    enum class LaterStart {
        HandedOver, // the holder brings its window forward; this start ends
        Held, // the holder has ended meanwhile: this process holds the profile now
        NoAnswer, // the holder lives but did not answer in time
    };
    // After a Taken claim: hands over, or takes the profile once its holder has ended. A client
    // that is closing answers no more, so a start made while it closes becomes the next client.
    // Bounded by timeoutMs.
    LaterStart handOverOrClaim(int timeoutMs, const QByteArray& startupToken = QByteArray());

    // While this says no (the client is leaving), later starts are not answered. Empty: always.
    void setAnswering(std::function<bool()> answering) { m_answering = std::move(answering); }

    // The socket's path once listening: in the user's private runtime folder, named after the
    // profile.
    QString socketPath() const { return m_socketPath; }
    QString lockFilePath() const;

signals:
    // The later start's token, empty when it had none.
    void activationRequested(const QString& startupToken);

private:
    void answer(QLocalSocket* socket);

    QString m_profileFolder;
    QString m_socketPath;
    QByteArray m_freshFolder; // made under an unguessable name for this run's socket; removed with it
    QString m_problem;
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
    int m_connections = 0; // answered connections open now
    std::function<bool()> m_answering;
};

class QWidget;
// Brings the window forward as a user expects from a second start: shown, not minimised, raised
// and active. startupToken: the later start's start-up token (empty: none), which the desktop
// wants to see used for the activation.
void BringToFront(QWidget* window, const QString& startupToken = QString());
