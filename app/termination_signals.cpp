#include "app/termination_signals.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The ways a desktop or a terminal tells a program to stop.
constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };

// Written on the main thread before the handlers are installed; read by the handlers.
int g_signalWriteEnd = -1;
int g_signalReadEnd = -1;

void onSignal(int number)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full socket already holds a signal, which is all the main thread needs to know.
    [[maybe_unused]] const ssize_t written = ::write(g_signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

void setHandler(int number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}
} // namespace

TerminationSignals::TerminationSignals(std::function<void()> closeInOrder)
    : m_closeInOrder(std::move(closeInOrder))
{
    int ends[2];
    // Close-on-exec: the engine's helpers must not hold the socket.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) == 0) {
        g_signalReadEnd = ends[0];
        g_signalWriteEnd = ends[1];
        m_notifier = new QSocketNotifier(g_signalReadEnd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { signalsArrived(); });
        for (int number : kSignals)
            setHandler(number, onSignal);
    }
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The session manager asks each client to save before the session ends; this client's
        // saving is its orderly close.
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { endRequested(); });
    }
}

TerminationSignals::~TerminationSignals()
{
    if (g_signalWriteEnd < 0)
        return;
    for (int number : kSignals)
        setHandler(number, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_signalReadEnd);
    ::close(g_signalWriteEnd);
    g_signalReadEnd = g_signalWriteEnd = -1;
}

void TerminationSignals::signalsArrived()
{
    unsigned char numbers[16];
    const ssize_t count = ::read(g_signalReadEnd, numbers, sizeof numbers);
    if (count <= 0)
        return;
    if (count > 1) {
        // Asked twice before the close could begin: the process ends now, by the signal's own action.
        setHandler(numbers[1], SIG_DFL);
        ::raise(numbers[1]);
        ::_exit(128 + numbers[1]);
    }
    // From here on a signal takes its default action and ends the process at once, whatever the
    // close is waiting for (its loop, or the engine's shutdown after it).
    for (int number : kSignals)
        setHandler(number, SIG_DFL);
    endRequested();
}

void TerminationSignals::endRequested()
{
    if (m_closeInOrder)
        m_closeInOrder();
}
