#include "app/single_instance.h"

#include "app/startup_activation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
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
// The holder's socket path, one line; the lock file holds nothing else.
constexpr std::size_t kMaxLockFileBytes = 4096;
// A later start's request: this word, then a blank and its start-up token when it has one.
constexpr char kActivateRequest[] = "activate";
constexpr const char* kActivateAnswer = "ok\n";
// A request line is short; a start-up token longer than this is not one.
constexpr int kMaxTokenBytes = 512;
constexpr int kMaxRequestBytes = int(sizeof(kActivateRequest)) + 1 + kMaxTokenBytes;
// Later starts come one at a time from a person's hand: a few at once is plenty, and one that
// says nothing for this long is dropped.
constexpr int kMaxConnections = 4;
constexpr int kIdleConnectionMs = 2000;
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
// own in the temporary folder. A name there that someone else took first (a folder of another
// user, a link, one others may enter) is passed by: when `fresh` is given, a fresh folder is made
// under a name nobody can guess and its path put there, for its maker to remove. Empty when none
// can be had.
QByteArray privateRuntimeFolder(QByteArray* fresh)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolder(runtime))
        return runtime;
    const QByteArray own = QFile::encodeName(QDir::tempPath()) + "/quelmarsaas-" + QByteArray::number(::geteuid());
    ::mkdir(own.constData(), 0700);
    if (isPrivateFolder(own))
        return own;
    if (!fresh)
        return QByteArray();
    QByteArray made = own + "-XXXXXX";
    // mkdtemp makes the folder itself, mode 0700, and fails rather than follow anything there.
    if (!::mkdtemp(made.data()))
        return QByteArray();
    *fresh = made;
    return isPrivateFolder(made) ? made : QByteArray();
}

// The socket's path for the profile; `fresh` as for privateRuntimeFolder.
QString socketPathFor(const QString& profileFolder, QByteArray* fresh = nullptr)
{
    const QByteArray folder = privateRuntimeFolder(fresh);
    if (folder.isEmpty())
        return QString();
    // The same profile reached by another spelling of its path is the same profile.
    const QString canonical = QFileInfo(profileFolder).canonicalFilePath();
    const QByteArray key = QFile::encodeName(canonical.isEmpty() ? QDir::cleanPath(profileFolder) : canonical);
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    return QFile::decodeName(folder + "/quelmarsaas-" + digest + ".sock");
}

// The socket path the holder wrote into the lock file; empty when there is none (yet).
QByteArray socketPathInLockFile(const QByteArray& lockPath)
{
    const int fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return QByteArray();
    char buffer[kMaxLockFileBytes];
    ssize_t got;
    do {
        got = ::pread(fd, buffer, sizeof buffer, 0);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return QByteArray();
    const QByteArray text(buffer, int(got));
    const int end = text.indexOf('\n');
    const QByteArray path = end < 0 ? QByteArray() : text.left(end);
    return path.startsWith('/') ? path : QByteArray();
}

// A socket this user made: a socket file of theirs, not a link to someone else's.
bool isOwnSocket(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid();
}

bool peerIsThisUser(int fd)
{
    ucred peer {};
    socklen_t size = sizeof(peer);
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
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
bool requestActivation(const QByteArray& path, const QByteArray& request, std::chrono::steady_clock::time_point deadline)
{
    sockaddr_un address {};
    if (path.size() >= int(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    if (!isOwnSocket(path))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    // The one answering is this user's too: the request carries the launcher's start-up token.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && peerIsThisUser(fd)
        && writeAll(fd, request.constData())) {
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
            if (reply.size() > 64)
                break;
        }
        answered = reply == kActivateAnswer;
    }
    ::close(fd);
    return answered;
}

// Printable ASCII without blanks, as start-up ids and activation tokens are.
bool isTokenText(const QByteArray& token)
{
    if (token.size() > kMaxTokenBytes)
        return false;
    for (char c : token) {
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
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
    // A folder made for this run alone goes with its socket; rmdir leaves one that holds anything else.
    if (!m_freshFolder.isEmpty())
        ::rmdir(m_freshFolder.constData());
}

QString SingleInstance::lockFilePath() const
{
    return m_profileFolder + QLatin1Char('/') + QLatin1String(kLockFileName);
}

SingleInstance::Claim SingleInstance::claim()
{
    QDir().mkpath(m_profileFolder);
    const QByteArray lockPath = QFile::encodeName(lockFilePath());
    // Close-on-exec: the engine's helpers must not keep the lock alive after the client is gone.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        // A lock file this user may not open is another user's, in a profile folder both may
        // write: that user runs a client on it, which this one must not share. So is a profile
        // folder this user may not enter: its owner's client keeps it private.
        if (error == EACCES
            && (QFileInfo::exists(QFile::decodeName(lockPath)) || QFileInfo(m_profileFolder).ownerId() != ::geteuid()))
            return Claim::TakenByAnotherUser;
        m_problem = QStringLiteral("%1: %2").arg(QFile::decodeName(lockPath), QString::fromLocal8Bit(std::strerror(error)));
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
    if (m_lockFd < 0)
        return false;
    if (m_socketPath.isEmpty())
        m_socketPath = socketPathFor(m_profileFolder, &m_freshFolder);
    if (m_socketPath.isEmpty()) {
        if (!m_freshFolder.isEmpty())
            ::rmdir(m_freshFolder.constData());
        m_freshFolder.clear();
        return false;
    }
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server->nextPendingConnection())
                answer(socket);
        });
    }
    // The lock is ours, so a socket left at this path is a crashed holder's.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath))
        return false;
    // A later start reads where to find this client from the lock file, whatever its own
    // environment says about runtime folders.
    const QByteArray line = QFile::encodeName(m_socketPath) + '\n';
    return ::ftruncate(m_lockFd, 0) == 0 && ::pwrite(m_lockFd, line.constData(), std::size_t(line.size()), 0) == line.size();
}

void SingleInstance::answer(QLocalSocket* socket)
{
    if (!peerIsThisUser(int(socket->socketDescriptor())) || m_connections >= kMaxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_connections;
    connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Owned by the socket: a connection that stays silent goes, and with it the timer.
    QTimer::singleShot(kIdleConnectionMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            // A request is one short line; anything longer is not one of ours.
            if (socket->bytesAvailable() > kMaxRequestBytes)
                socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(kMaxRequestBytes + 2).chopped(1);
        const int blank = line.indexOf(' ');
        const QByteArray word = blank < 0 ? line : line.left(blank);
        const QByteArray token = blank < 0 ? QByteArray() : line.mid(blank + 1);
        if (word == kActivateRequest && isTokenText(token) && (!m_answering || m_answering())) {
            emit activationRequested(QString::fromLatin1(token));
            socket->write(kActivateAnswer);
            socket->flush();
        }
        socket->disconnectFromServer();
    });
}

bool SingleInstance::handOver(int timeoutMs, const QByteArray& startupToken) const
{
    const QByteArray lockPath = QFile::encodeName(lockFilePath());
    const QByteArray request = QByteArray(kActivateRequest)
        + (isTokenText(startupToken) && !startupToken.isEmpty() ? ' ' + startupToken : QByteArray()) + '\n';
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The holder may be between taking the lock and listening: try again until the deadline.
    while (std::chrono::steady_clock::now() < deadline) {
        QByteArray path = socketPathInLockFile(lockPath);
        // A holder that has not written its path yet listens where this environment expects it
        // (a fresh folder of the holder's own would be written first, so none is made here).
        if (path.isEmpty())
            path = QFile::encodeName(socketPathFor(m_profileFolder));
        if (!path.isEmpty() && requestActivation(path, request, deadline))
            return true;
        std::this_thread::sleep_for(kConnectRetryInterval);
    }
    return false;
}

SingleInstance::LaterStart SingleInstance::handOverOrClaim(int timeoutMs, const QByteArray& startupToken)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (handOver(kHandOverAttemptMs, startupToken))
            return LaterStart::HandedOver;
        if (claim() == Claim::Held)
            return LaterStart::Held;
        if (std::chrono::steady_clock::now() >= deadline)
            return LaterStart::NoAnswer;
        std::this_thread::sleep_for(kConnectRetryInterval);
    }
}

void BringToFront(QWidget* window, const QString& startupToken)
{
    if (!window)
        return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    ActivateWithStartupToken(window, startupToken.toLatin1());
}
