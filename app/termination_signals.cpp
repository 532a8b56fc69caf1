#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The ways a desktop or a terminal tells a program to stop.
constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };
constexpr std::size_t kSignalCount = std::size(kSignals);

// Written on the main thread before the handlers are installed and after they are gone; read by
// the handlers.
int g_signalWriteEnd = -1;
int g_signalReadEnd = -1;
// Signals received since the handlers were installed, whichever of them; changed by the handlers.
std::atomic<int> g_received { 0 };
static_assert(std::atomic<int>::is_always_lock_free, "the handler's count must be safe in a signal handler");

// What each signal did before (main thread only). A signal that was ignored when the process
// started (nohup, a service manager) keeps being ignored and gets no handler.
struct sigaction g_saved[kSignalCount];
bool g_handled[kSignalCount] = {};

void onSignal(int number)
{
    const int savedErrno = errno;
    if (g_received.fetch_add(1) > 0) {
        // Asked twice: the process ends now by the signal's own action, even while the main
        // thread is busy. The signal is blocked inside its handler: unblocked, it lands at once.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(number, &fallback, nullptr);
        ::raise(number);
        sigset_t own;
        sigemptyset(&own);
        sigaddset(&own, number);
        ::sigprocmask(SIG_UNBLOCK, &own, nullptr);
        ::_exit(128 + number);
    }
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full socket already holds a signal, which is all the main thread needs to know.
    [[maybe_unused]] const ssize_t written = ::write(g_signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

void installHandlers()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    // While one of them is handled the others wait, so the count is taken one at a time.
    sigemptyset(&action.sa_mask);
    for (int number : kSignals)
        sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        g_handled[i] = false;
        if (::sigaction(kSignals[i], nullptr, &g_saved[i]) != 0 || g_saved[i].sa_handler == SIG_IGN)
            continue;
        g_handled[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

void restoreSavedActions()
{
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (g_handled[i])
            ::sigaction(kSignals[i], &g_saved[i], nullptr);
        g_handled[i] = false;
    }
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
        g_received = 0;
        m_notifier = new QSocketNotifier(g_signalReadEnd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { signalsArrived(); });
        installHandlers();
    }
    // The session manager asks each client to save its data for a plain save of the session as
    // well as before a logout that may still be cancelled: that is no reason to leave. When the
    // session really ends it tells the application to quit, which this client answers with its
    // orderly close (the exit question would hold the logout up).
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        m_filtering = true;
    }
}

TerminationSignals::~TerminationSignals()
{
    stopCalling();
    if (g_signalWriteEnd < 0)
        return;
    restoreSavedActions();
    ::close(g_signalReadEnd);
    ::close(g_signalWriteEnd);
    g_signalReadEnd = g_signalWriteEnd = -1;
}

void TerminationSignals::stopCalling()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_filtering = false;
    m_closeInOrder = nullptr;
}

bool TerminationSignals::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
        return false;
    endRequested();
    // The close ends the loop itself; Qt's own answer would close every window with its question.
    return true;
}

void TerminationSignals::signalsArrived()
{
    unsigned char numbers[16];
    if (::read(g_signalReadEnd, numbers, sizeof numbers) <= 0)
        return;
    endRequested();
}

void TerminationSignals::endRequested()
{
    if (m_closeInOrder)
        m_closeInOrder();
}
