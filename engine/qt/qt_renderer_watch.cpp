#include "engine/qt/qt_renderer_watch.h"

#include <QFile>
#include <QSocketNotifier>
#include <QWebEnginePage>

#include <csignal>

#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The parent of a process, from /proc; 0 when it cannot be read.
pid_t ParentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (name) state ppid ...": the name may hold blanks and brackets, so read after its last ')'.
    const QByteArray line = stat.readAll();
    const int nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    return fields.size() > 1 ? static_cast<pid_t>(fields.at(1).toLongLong()) : 0;
}

// A renderer is this process's child or a child of one of its helpers (a zygote, which may have
// a zygote of its own): a number that names anything else is not watched.
bool IsOurHelper(pid_t pid)
{
    const pid_t self = ::getpid();
    for (int generation = 0; generation < 3 && pid > 1; ++generation) {
        pid = ParentOf(pid);
        if (pid == self)
            return true;
    }
    return false;
}

int OpenProcessHandle(qint64 pid)
{
#ifdef SYS_pidfd_open
    if (pid <= 1 || !IsOurHelper(static_cast<pid_t>(pid)))
        return -1;
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}
} // namespace

bool EndRendererProcess(const QWebEnginePage& page)
{
    // Through a handle on the process checked to be ours, so a number reused meanwhile is safe.
    const int handle = OpenProcessHandle(page.renderProcessPid());
    if (handle < 0)
        return false;
#ifdef SYS_pidfd_send_signal
    const bool sent = ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0) == 0;
#else
    const bool sent = false;
#endif
    ::close(handle);
    return sent;
}

QtRendererWatch::QtRendererWatch(const QWebEnginePage& page, std::function<void()> gone)
    : m_handle(OpenProcessHandle(page.renderProcessPid()))
{
    if (m_handle < 0)
        return;
    // The handle reads as ready once the process has ended.
    m_notifier = std::make_unique<QSocketNotifier>(m_handle, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [notifier = m_notifier.get(), gone = std::move(gone)] {
                         notifier->setEnabled(false);
                         gone();
                     });
}

QtRendererWatch::~QtRendererWatch()
{
    m_notifier.reset();
    if (m_handle >= 0)
        ::close(m_handle);
}
