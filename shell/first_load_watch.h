// The first load's answer: a host that takes the connection and never answers would keep the
// overlay up for good, so until a server has answered a load of the main browser, a main-frame
// load without an answer is given up after a while and reported as timed out, which the failover
// treats as any failed load. Once the service is up, long requests are its own business. Owned by
// the shell window, made with it.
#pragma once

#include <QTimer>

class ClosingSequence;
class TChromium;

// A first load (the overlay still up) that has had no answer in this time is given up as timed
// out, so the failover tries the next host. Later loads have no limit.
inline constexpr int kFirstLoadResponseLimitMs = 30000;

// Main thread only.
class FirstLoadWatch {
public:
    FirstLoadWatch(TChromium& chromium, const ClosingSequence& closing);

    // The main browser starts or stops loading.
    void Loading(bool isLoading);
    // The main browser's main frame has its answer.
    void Answered();
    // A load ended; answered: a server answered the main browser.
    void LoadEnded(bool answered);

    QTimer Timer4; // gives up a first load that has no answer
    int FirstLoadResponseLimitMs = kFirstLoadResponseLimitMs; // lowered by tests

private:
    void Timer4Timer();

    TChromium& m_chromium;
    const ClosingSequence& m_closing;
    bool m_serviceAnswered = false; // a main-frame load of the main browser has ended with an answer
};
