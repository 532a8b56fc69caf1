#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr const char* kLockFileName = "quelmarsaas.lock";
constexpr const char* kActivateRequest = "activate\n";
constexpr const char* kActivateAnswer = "ok\n";
// Between two connection attempts while the holder is still on its way to listening.
constexpr auto kConnectRetryInterval = std::chrono::milliseconds(100);
// One hand-over attempt of a later start, before it looks whether the profile has come free.
constexpr int kHandOverAttemptMs = 1000;

// True when the folder is a real folder (not a link) of this user that nobody else may enter.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR when it is what the base-directory rules promise; else a folder of this user's
// own in the temporary folder. Empty when neither can be had safely.
QByteArray privateRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolder(runtime))
        return runtime;
    const QByteArray own = QFile::encodeName(QDir::tempPath()) + "/quelmarsaas-" + QByteArray::number(::geteuid());
    ::mkdir(own.constData(), 0700);
    return isPrivateFolder(own) ? own : QByteArray();
}

QString socketPathFor(const QString& profileFolder)
{
    const QByteArray folder = privateRuntimeFolder();
    if (folder.isEmpty())
        return QString();
    // The same profile reached by another spelling of its path is the same profile.
    const QString canonical = QFileInfo(profileFolder).canonicalFilePath();
    const QByteArray key = QFile::encodeName(canonical.isEmpty() ? QDir::cleanPath(profileFolder) : canonical);
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    return QFile::decodeName(folder + "/quelmarsaas-" + digest + ".sock");
}

bool writeAll(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::send(fd, text, left, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text += written;
        left -= std::size_t(written);
    }
    return true;
}

// One request and its answer over a fresh connection; false when nobody listens or answers.
bool requestActivation(const QByteArray& path, std::chrono::steady_clock::time_point deadline)
{
    sockaddr_un address {};
    if (path.size() >= int(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && writeAll(fd, kActivateRequest)) {
        std::string reply;
        while (reply.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wait { fd, POLLIN, 0 };
            if (left.count() <= 0 || ::poll(&wait, 1, int(left.count())) <= 0)
                break;
            char buffer[64];
            const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            reply.append(buffer, std::size_t(got));
        }
        answered = reply == kActivateAnswer;
    }
    ::close(fd);
    return answered;
}

bool peerIsThisUser(const QLocalSocket* socket)
{
    ucred peer {};
    socklen_t size = sizeof(peer);
    const int fd = int(socket->socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}
} // namespace

SingleInstance::SingleInstance(const QString& profileFolder, QObject* parent)
    : QObject(parent)
    , m_profileFolder(profileFolder)
{
}

SingleInstance::~SingleInstance()
{
    stopAnswering();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

void SingleInstance::stopAnswering()
{
    if (!m_server)
        return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
    QFile::remove(m_socketPath);
}

SingleInstance::Claim SingleInstance::claim()
{
    QDir().mkpath(m_profileFolder);
    m_socketPath = socketPathFor(m_profileFolder);
    const QByteArray lockPath = QFile::encodeName(m_profileFolder + QLatin1Char('/') + QLatin1String(kLockFileName));
    // Close-on-exec: the engine's helpers must not keep the lock alive after the client is gone.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_problem = QStringLiteral("%1: %2").arg(QFile::decodeName(lockPath), QString::fromLocal8Bit(std::strerror(errno)));
        return Claim::Unavailable;
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Claim::Taken;
        m_problem = QStringLiteral("%1: %2").arg(QFile::decodeName(lockPath), QString::fromLocal8Bit(std::strerror(error)));
        return Claim::Unavailable;
    }
    m_lockFd = fd;
    return Claim::Held;
}

bool SingleInstance::listen()
{
    if (m_lockFd < 0 || m_socketPath.isEmpty())
        return false;
    if (!m_server) {
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server->nextPendingConnection())
                answer(socket);
        });
    }
    // The lock is ours, so a socket left at this path is a crashed holder's.
    QLocalServer::removeServer(m_socketPath);
    return m_server->listen(m_socketPath);
}

void SingleInstance::answer(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            // A request is one short line; anything longer is not one of ours.
            if (socket->bytesAvailable() > 64)
                socket->abort();
            return;
        }
        if (socket->readLine() == kActivateRequest && (!m_answering || m_answering())) {
            emit activationRequested();
            socket->write(kActivateAnswer);
            socket->flush();
        }
        socket->disconnectFromServer();
    });
}

bool SingleInstance::handOver(int timeoutMs) const
{
    if (m_socketPath.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(m_socketPath);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The holder may be between taking the lock and listening: try again until the deadline.
    while (std::chrono::steady_clock::now() < deadline) {
        if (requestActivation(path, deadline))
            return true;
        std::this_thread::sleep_for(kConnectRetryInterval);
    }
    return false;
}

SingleInstance::LaterStart SingleInstance::handOverOrClaim(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (handOver(kHandOverAttemptMs))
            return LaterStart::HandedOver;
        if (claim() == Claim::Held)
            return LaterStart::Held;
        if (std::chrono::steady_clock::now() >= deadline)
            return LaterStart::NoAnswer;
        std::this_thread::sleep_for(kConnectRetryInterval);
    }
}

void BringToFront(QWidget* window)
{
    if (!window)
        return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
