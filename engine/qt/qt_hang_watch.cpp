#include "engine/qt/qt_hang_watch.h"

#include "engine/message_box.h"
#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_renderer_watch.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QWebEnginePage>
#include <QWebEngineScript>

QtHangWatch::QtHangWatch(QtBrowserHost& host, QWebEnginePage& page)
    : m_host(host)
    , m_page(&page)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    // A coarse timer may run out a little early; the watch is then asked again for the rest.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
    // A new document, a finished load or the renderer's end: whatever was asked of the renderer
    // before is answered or will never be.
    connect(&page, &QWebEnginePage::urlChanged, this, [this] { pageAnswered(); });
    connect(&page, &QWebEnginePage::loadFinished, this, [this] { pageAnswered(); });
    connect(&page, &QWebEnginePage::renderProcessTerminated, this, [this] { pageAnswered(); });
}

QtHangWatch::~QtHangWatch()
{
    closeQuestion();
}

void QtHangWatch::userActed()
{
    const UnansweredPageWatch::Step step = m_watch.userActed(m_clock.elapsed());
    if (step.sendProbe)
        sendProbe();
    if (step.checkAtMs)
        m_timer.start(int(std::max<qint64>(0, *step.checkAtMs - m_clock.elapsed())));
}

void QtHangWatch::sendProbe()
{
    if (!m_page)
        return;
    // Run in a world of the client's own, between two tasks of the page's main thread: a page
    // busy in a loop never gets there. An answer of any probe is a sign of life.
    const QPointer<QtHangWatch> self(this);
    m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [self](const QVariant&) {
        if (self)
            self->pageAnswered();
    });
}

void QtHangWatch::check()
{
    // A page waiting on its own dialog, a login or a print waits on the user, not stuck.
    const bool waitsOnUser = m_host.held() || m_host.hasOpenDialog(m_question);
    if (m_watch.check(m_clock.elapsed(), waitsOnUser || m_host.closing()))
        showQuestion();
    else if (const std::optional<int64_t> due = m_watch.questionDueMs())
        m_timer.start(int(std::max<qint64>(0, *due - m_clock.elapsed())));
}

void QtHangWatch::pageAnswered()
{
    m_timer.stop();
    if (m_watch.pageAnswered())
        closeQuestion();
}

void QtHangWatch::showQuestion()
{
    QtBrowserWindow* window = m_host.window();
    if (!window || m_question)
        return;
    constexpr int kWait = 1;
    constexpr int kReload = 2;
    MessageBoxRequest request;
    request.caption = QString::fromUtf8(kUnansweredPageCaption);
    request.text = QString::fromUtf8(kUnansweredPageText);
    request.icon = MessageBoxRequest::Icon::Warning;
    request.buttons = { { QString::fromUtf8(kUnansweredPageWait), kWait },
                        { QString::fromUtf8(kUnansweredPageReload), kReload } };
    // Waiting loses nothing: it is what Enter, Esc and closing the box choose.
    request.defaultResult = kWait;
    request.escapeResult = kWait;
    QMessageBox* box = MakeNonModalMessageBox(request, window);
    m_question = box;
    connect(box, &QMessageBox::finished, this, [this, box] {
        const QAbstractButton* clicked = box->clickedButton();
        questionAnswered(clicked && clicked->text() == QString::fromUtf8(kUnansweredPageReload));
    });
    m_host.adoptDialog(box);
    box->show();
    box->raise();
}

void QtHangWatch::closeQuestion()
{
    QMessageBox* box = m_question;
    m_question = nullptr;
    if (!box)
        return;
    disconnect(box, nullptr, this, nullptr);
    box->close();
}

void QtHangWatch::questionAnswered(bool reload)
{
    m_question = nullptr;
    if (!reload) {
        m_watch.waitChosen();
        return;
    }
    // The renderer's end is reported as a crash, which loads the page again.
    if (!m_page || !EndRendererProcess(*m_page)) {
        qWarning("The page's renderer could not be ended; it is loaded again instead.");
        m_watch.pageAnswered();
        if (m_page)
            m_page->triggerAction(QWebEnginePage::Reload);
    }
}
