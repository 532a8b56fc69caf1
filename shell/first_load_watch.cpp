// The first load's answer: until a server has answered a load of the main browser, a main-frame
// load without an answer is given up after a while and reported as timed out.
#include "shell/first_load_watch.h"

#include "engine/cef_types.h"
#include "engine/tchromium.h"
#include "shell/closing_sequence.h"


FirstLoadWatch::FirstLoadWatch(TChromium& chromium, const ClosingSequence& closing)
    : m_chromium(chromium)
    , m_closing(closing)
{
    Timer4.setSingleShot(true);
    QObject::connect(&Timer4, &QTimer::timeout, &Timer4, [this] { Timer4Timer(); });
}

void FirstLoadWatch::Loading(bool isLoading)
{
    if (!isLoading)
        Timer4.stop();
    else if (!m_serviceAnswered && !m_closing.FExitConfirmed)
        Timer4.start(FirstLoadResponseLimitMs);
}

void FirstLoadWatch::Answered()
{
    Timer4.stop();
}

void FirstLoadWatch::LoadEnded(bool answered)
{
    // A failed first load also ends, and the failover then asks the next host: that host may be the
    // silent one, so the limit holds until a server has answered a load and the service is up.
    if (answered)
        m_serviceAnswered = true;
    Timer4.stop();
}

void FirstLoadWatch::Timer4Timer()
{
    if (!m_serviceAnswered && !m_closing.FExitConfirmed)
        m_chromium.AbandonMainFrameLoad(ERR_TIMED_OUT);
}
