// SIGTERM, SIGINT and SIGHUP, and the end of the desktop session, become one call on the main
// thread that closes the client in order (browser closed, profile written). The signal handler
// counts and writes the signal's number to a socket; a second signal ends the process at once,
// whatever the main thread is doing. The handlers stay until this object goes, after the engine
// has shut down, so a first signal during that shutdown does not cut it short.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Main thread; the signal handler, on whatever thread the signal lands, only counts and writes.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> closeInOrder);
    // The actions the signals had before come back (an inherited "ignore" among them).
    ~TerminationSignals() override;

    // The message loop is over: nothing more is turned into a call, but the handlers stay, so a
    // first signal is only counted and a second still ends the process.
    void stopCalling();

protected:
    // ^QObject: the session's end reaches the application as a quit request.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void signalsArrived();
    void endRequested();

    std::function<void()> m_closeInOrder;
    QSocketNotifier* m_notifier = nullptr;
    bool m_filtering = false;
};
