/*
 * Translates Qt key events into the component's key events, holds the page's zoom at the
 * component's factor and runs text searches in the page. A key handler's return value goes
 * straight back to the caller. After a Ctrl+wheel turn, a chain of timed looks compares the page's
 * zoom with the factor last set here, undoes a difference and raises it as a gesture. Page and
 * window are fetched from the host at each use, since either may be gone.
 */
#include "engine/qt/qt_browser_keys.h"

#include "engine/key_codes.h"
#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_engine_objects.h"
#include "engine/qt/qt_web_page.h"
#include "engine/qt/qt_web_view.h"
#include "engine/tchromium.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineFindTextResult>

#include <cmath>

namespace {
TCefKeyEvent keyEventFor(const QKeyEvent& event, const TMsg& msg)
{
    TCefKeyEvent key;
    key.kind = event.type() == QEvent::KeyPress ? KEYEVENT_KEYDOWN : KEYEVENT_KEYUP;
    key.modifiers = EventFlagsFor(event.modifiers());
    key.windows_key_code = WindowsKeyCode(event.key());
    key.native_key_code = static_cast<int>(event.nativeScanCode());
    key.is_system_key = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP;
    const QString text = event.text();
    // Only the first UTF-16 unit of the text is passed on; a key without text, such as an arrow,
    // gives 0.
    key.character = text.isEmpty() ? 0 : text.at(0).unicode();
    key.unmodified_character = key.character;
    return key;
}
} // namespace

QtBrowserKeys::QtBrowserKeys(QtBrowserHost& host, TChromium& owner)
    : m_host(host)
    , m_owner(owner)
{
}

// ^Keys

bool QtBrowserKeys::preKey(QKeyEvent* event)
{
    // The handler may close the browser, so the hold keeps the host, and this object with it,
    // until the call returns.
    const QtBrowserHost::Hold hold = m_host.hold();
    const TMsg msg = KeyMessageFor(*event, event->type() == QEvent::KeyPress, m_host.ref()->get_window_handle());
    const TCefKeyEvent key = keyEventFor(*event, msg);
    bool isKeyboardShortcut = false;
    return m_owner.RaisePreKeyEvent(m_host.ref(), &key, &msg, isKeyboardShortcut);
}

bool QtBrowserKeys::unhandledKey(QKeyEvent* event)
{
    const QtBrowserHost::Hold hold = m_host.hold();
    const TMsg msg = KeyMessageFor(*event, event->type() == QEvent::KeyPress, m_host.ref()->get_window_handle());
    const TCefKeyEvent key = keyEventFor(*event, msg);
    return m_owner.RaiseKeyEvent(m_host.ref(), &key, &msg);
}

// ^Zoom

namespace {
// After Ctrl+wheel, the page's answer and the engine's zoom come within this many looks.
constexpr int kZoomChecks = 40;
// 40 looks 25 ms apart cover about one second after the last wheel turn.
constexpr int kZoomCheckMs = 25;
} // namespace

void QtBrowserKeys::setZoomLevel(double level)
{
    // Level 0 gives 1.0, level 1 gives 1.2 and level -1 about 0.83.
    m_zoomFactor = std::pow(1.2, level);
    if (QtWebPage* page = m_host.page())
        page->setZoomFactor(m_zoomFactor);
}

void QtBrowserKeys::zoomWheel()
{
    // Read before the refill: a running chain is only extended, as a second one would use up the
    // shared count twice as fast.
    const bool looking = m_zoomChecksLeft > 0;
    m_zoomChecksLeft = kZoomChecks;
    if (!looking)
        QTimer::singleShot(kZoomCheckMs, this, [this] { checkZoomGesture(); });
}

void QtBrowserKeys::checkZoomGesture()
{
    QtWebPage* page = m_host.page();
    if (!page)
        return;
    const double factor = page->zoomFactor();
    if (std::fabs(factor - m_zoomFactor) > 1e-3) {
        const bool zoomIn = factor > m_zoomFactor;
        // Put back before the event is raised, so a zoom step set by the handler is not
        // overwritten and the next look does not report the same change again.
        page->setZoomFactor(m_zoomFactor);
        const QtBrowserHost::Hold hold = m_host.hold();
        m_owner.RaiseZoomGesture(m_host.ref(), zoomIn);
    }
    if (--m_zoomChecksLeft > 0)
        QTimer::singleShot(kZoomCheckMs, this, [this] { checkZoomGesture(); });
}

// ^Find in page

void QtBrowserKeys::find(const QString& text, bool forward)
{
    QtWebPage* page = m_host.page();
    if (!page || text.isEmpty())
        return;
    // The engine goes on to the next match when it is asked for the same text again.
    QWebEnginePage::FindFlags flags;
    if (!forward)
        flags |= QWebEnginePage::FindBackward;
    // The result comes later, perhaps after this object has gone.
    const QPointer<QtBrowserKeys> self(this);
    page->findText(text, flags, [self](const QWebEngineFindTextResult& result) {
        if (self)
            self->m_owner.RaiseFindResult(self->m_host.ref(), result.numberOfMatches(), result.activeMatch());
    });
}

void QtBrowserKeys::stopFinding()
{
    if (QtWebPage* page = m_host.page())
        page->findText(QString());
}

void QtBrowserKeys::focus()
{
    if (QtBrowserWindow* window = m_host.window())
        window->view()->setFocus(Qt::OtherFocusReason);
}
