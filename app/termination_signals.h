// SIGTERM, SIGINT and SIGHUP, and the end of the desktop session, become one call on the main
// thread that closes the client in order (browser closed, profile written). The signal handler
// only writes the signal's number to a socket; a second signal during that close ends the
// process at once.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Main thread; the signal handler, on whatever thread the signal lands, only writes.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> closeInOrder);
    // The signals' default actions come back.
    ~TerminationSignals() override;

private:
    void signalsArrived();
    void endRequested();

    std::function<void()> m_closeInOrder;
    QSocketNotifier* m_notifier = nullptr;
};
