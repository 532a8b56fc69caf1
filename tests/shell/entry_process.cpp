/*
 * Runs the client's entry from start to end over the simulated engine and reports on stdout what
 * it observes. RunEntryProcess installs the backend, the message box answer and two engine hooks
 * before it calls RunEntry. The first hook starts a timer that closes the window once the browser
 * is ready; the second probes the profile lock and raises SIGTERM while the engine ends. The lock
 * is probed again after the entry returns.
 */
#include "tests/shell/entry_process.h"

#include "app/entry.h"
#include "engine/engine_backend.h"
#include "engine/message_box.h"
#include "engine/sim/sim_engine.h"
#include "engine/tchromium.h"
#include "shell/uminibrowser.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
void say(const char* line)
{
    std::printf("%s\n", line);
    // A pipe is fully buffered, so without the flush a process ended by a signal would lose its
    // last lines.
    std::fflush(stdout);
}

// Whether another open of the lock file could take it now.
bool lockIsHeld(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // flock belongs to the open file description, so this fresh open conflicts even with a lock
    // held by this same process. If the probe does get the lock, closing fd releases it.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void leaveOnceTheBrowserExists()
{
    // The application object is the timer's parent, so it must exist by now; that is why
    // onInitialize makes this call.
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        TChromium* chromium = SimEngine::instance().chromium();
        if (!chromium || !chromium->BrowserReady())
            return;
        poll->deleteLater();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shell = qobject_cast<TMiniBrowserFrm*>(widget)) {
                say("leaving");
                shell->close();
            }
        }
    });
    poll->start(20);
}
} // namespace

int RunEntryProcess(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    SimEngine& sim = SimEngine::instance();
    UseEngineBackend(&sim);
    SetMessageBoxHandler([](const MessageBoxRequest&) { return mrYes; });
    const QString folder = QFile::decodeName(argv[2]);
    // Static, so that the onApplicationEnd lambda can read it without a capture.
    static QByteArray lockPath;
    lockPath = QFile::encodeName(folder + QStringLiteral("User Data/quelmarsaas.lock"));
    sim.onInitialize = [] {
        std::printf("application name: %s\n", qPrintable(QCoreApplication::applicationName()));
        leaveOnceTheBrowserExists();
    };
    sim.onApplicationEnd = [] {
        say(lockIsHeld(lockPath) ? "engine end: profile locked" : "engine end: profile free");
        // The close after "&Y 是" is under way; a first signal now must not cut it short.
        ::raise(SIGTERM);
        // Reached only if the raised SIGTERM did not end the process, which is its default action.
        say("engine end: a signal waited");
    };
    char* entryArgv[] = { argv[0], nullptr };
    const int exitCode = RunEntry(1, entryArgv, folder);
    std::printf("%s\n", lockIsHeld(lockPath) ? "after the entry: profile locked" : "after the entry: profile free");
    return exitCode;
}
