// A page's full screen: the shell puts its window into the window system's full-screen state, and
// the page is told it is in (or out of) full screen only once its view has the size that goes
// with it, so the page's fullscreenchange handlers read the new size, as in a browser.
#include "engine/qt/qt_chromium.h"

#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_web_view.h"
#include "engine/tchromium.h"

#include <QEvent>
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

void QtChromiumBackend::fullScreenRequested(int id, QWebEngineFullScreenRequest request)
{
    QtBrowserHost* browser = find(id);
    if (!browser)
        return;
    browser->fullScreen = request.toggleOn();
    // A pop-up's page takes its full screen inside its own window.
    if (browser->popup() || !browser->window()) {
        request.accept();
        m_owner.RaiseFullScreenModeChange(browser->ref(), browser->fullScreen);
        return;
    }
    // A request still waiting for its size is answered before the next one. (A view that goes
    // takes its waiting request with it, unanswered: its page goes too.)
    if (browser->fullScreenAnswer)
        static_cast<FullScreenAnswer*>(browser->fullScreenAnswer.data())->answer();
    auto* answer = new FullScreenAnswer(browser->window()->view(), std::move(request));
    browser->fullScreenAnswer = answer;
    m_owner.RaiseFullScreenModeChange(browser->ref(), browser->fullScreen);
    if (answer == browser->fullScreenAnswer)
        answer->answerIfSized();
}
