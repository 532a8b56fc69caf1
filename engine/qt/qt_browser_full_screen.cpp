#include "engine/qt/qt_browser_full_screen.h"

#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_web_page.h"
#include "engine/qt/qt_web_view.h"
#include "engine/tchromium.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWebEngineFullScreenRequest>

namespace {
// A window system that does not resize the window (none running, or one that refuses) leaves the
// page waiting no longer than this.
constexpr int kFullScreenResizeLimitMs = 1000;

// Main thread only. Holds one full-screen request of a page until its view has the size of the
// new state, then answers it and ends.
class FullScreenAnswer : public QObject {
public:
    FullScreenAnswer(QWidget* view, QWebEngineFullScreenRequest request)
        : QObject(view)
        , m_view(view)
        , m_request(std::move(request))
    {
        view->installEventFilter(this);
        QTimer::singleShot(kFullScreenResizeLimitMs, this, [this] { answer(); });
    }
    // The view's size already goes with the new state (nothing to wait for): answered now.
    void answerIfSized()
    {
        if (sized())
            answer();
    }
    void answer()
    {
        if (m_answered)
            return;
        m_answered = true;
        m_request.accept();
        if (m_view)
            m_view->removeEventFilter(this);
        deleteLater();
    }

protected:
    // ^QObject
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Answered from the event loop: the view passes its new size to the engine first.
        if (watched == m_view && event->type() == QEvent::Resize && sized())
            QMetaObject::invokeMethod(this, [this] { answer(); }, Qt::QueuedConnection);
        return false;
    }

private:
    bool sized() const
    {
        QScreen* screen = m_view ? m_view->screen() : nullptr;
        if (!screen)
            return true;
        const bool coversScreen = QRect(m_view->mapToGlobal(QPoint(0, 0)), m_view->size()) == screen->geometry();
        return coversScreen == m_request.toggleOn();
    }

    QPointer<QWidget> m_view;
    QWebEngineFullScreenRequest m_request;
    bool m_answered = false;
};
} // namespace

QtBrowserFullScreen::QtBrowserFullScreen(QtBrowserHost& host, TChromium& owner)
    : m_host(host)
    , m_owner(owner)
{
    connect(host.page(), &QWebEnginePage::fullScreenRequested, this,
            [this](QWebEngineFullScreenRequest request) { requested(std::move(request)); });
}

void QtBrowserFullScreen::requested(QWebEngineFullScreenRequest request)
{
    const QtBrowserHost::Hold hold = m_host.hold();
    m_on = request.toggleOn();
    // A pop-up's page takes its full screen inside its own window.
    if (m_host.popup() || !m_host.window()) {
        request.accept();
        m_owner.RaiseFullScreenModeChange(m_host.ref(), m_on);
        return;
    }
    // A request still waiting for its size is answered before the next one. (A view that goes
    // takes its waiting request with it, unanswered: its page goes too.)
    if (m_answer)
        static_cast<FullScreenAnswer*>(m_answer.data())->answer();
    auto* answer = new FullScreenAnswer(m_host.window()->view(), std::move(request));
    m_answer = answer;
    m_owner.RaiseFullScreenModeChange(m_host.ref(), m_on);
    if (answer == m_answer)
        answer->answerIfSized();
}

void QtBrowserFullScreen::leaveOnKey(const QKeyEvent& event)
{
    // The engine leaves full screen only when asked; Esc and F11 are how a user asks, and the page
    // cannot keep them.
    const bool leaveKey = event.key() == Qt::Key_Escape || event.key() == Qt::Key_F11;
    if (event.type() == QEvent::KeyPress && m_on && leaveKey && m_host.page())
        m_host.page()->triggerAction(QWebEnginePage::ExitFullScreen);
}
