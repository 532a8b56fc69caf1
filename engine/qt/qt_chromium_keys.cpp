// Keys, zoom gestures, browser commands and find in page.
#include "engine/qt/qt_chromium.h"

#include "engine/key_codes.h"
#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_web_page.h"
#include "engine/qt/qt_web_view.h"
#include "engine/tchromium.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWebEngineFindTextResult>

#include <cmath>

namespace {
// Both preKey and unhandledKey build their event here, so a key looks the same to the component's
// handlers at either stage.
TCefKeyEvent keyEventFor(const QKeyEvent& event, const TMsg& msg)
{
    TCefKeyEvent key;
    // Whatever is not a KeyPress counts as a key up, the same test preKey and unhandledKey use
    // when they build the message.
    key.kind = event.type() == QEvent::KeyPress ? KEYEVENT_KEYDOWN : KEYEVENT_KEYUP;
    key.modifiers = EventFlagsFor(event.modifiers());
    key.windows_key_code = WindowsKeyCode(event.key());
    key.native_key_code = static_cast<int>(event.nativeScanCode());
    // Taken from the window message, not from the modifiers, so the event and the message passed
    // along with it cannot disagree.
    key.is_system_key = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP;
    const QString text = event.text();
    // Keys that type nothing, such as the arrows, have an empty text and give 0; at(0) needs at
    // least one character.
    key.character = text.isEmpty() ? 0 : text.at(0).unicode();
    key.unmodified_character = key.character;
    return key;
}
} // namespace

// ^Keys

bool QtChromiumBackend::preKey(int id, QKeyEvent* event)
{
    QtBrowserHost* browser = find(id);
    if (!browser)
        return false;
    const bool pressed = event->type() == QEvent::KeyPress;
    // The engine leaves full screen only when asked; Esc and F11 are how a user asks, and the page
    // cannot keep them.
    const bool leaveKey = event->key() == Qt::Key_Escape || event->key() == Qt::Key_F11;
    // Only the press asks, so the release of the same key does not ask twice. The fullScreen flag
    // is left alone here: it changes in fullScreenRequested, when the engine's own request
    // arrives. The key still goes on to the component below.
    if (pressed && browser->fullScreen && leaveKey && browser->page())
        browser->page()->triggerAction(QWebEnginePage::ExitFullScreen);
    const TMsg msg = KeyMessageFor(*event, pressed, browser->ref()->get_window_handle());
    const TCefKeyEvent key = keyEventFor(*event, msg);
    bool isKeyboardShortcut = false;
    // Event and message are locals of this call, so a handler must copy what it wants to keep.
    return m_owner.RaisePreKeyEvent(browser->ref(), &key, &msg, isKeyboardShortcut);
}

bool QtChromiumBackend::unhandledKey(int id, QKeyEvent* event)
{
    QtBrowserHost* browser = find(id);
    if (!browser)
        return false;
    const TMsg msg = KeyMessageFor(*event, event->type() == QEvent::KeyPress, browser->ref()->get_window_handle());
    const TCefKeyEvent key = keyEventFor(*event, msg);
    return m_owner.RaiseKeyEvent(browser->ref(), &key, &msg);
}

namespace {
// After Ctrl+wheel, the page's answer and the engine's zoom come within this many looks.
constexpr int kZoomChecks = 40;
// 40 looks, 25 ms apart, follow a wheel step for about one second.
constexpr int kZoomCheckMs = 25;
} // namespace

// A count above zero means a look is already scheduled, so a further wheel step only refills it.
// With 10 looks left, the count returns to 40 and no second timer chain starts.
void QtChromiumBackend::zoomWheel(int id)
{
    QtBrowserHost* browser = find(id);
    if (!browser)
        return;
    const bool looking = browser->zoomChecksLeft > 0;
    browser->zoomChecksLeft = kZoomChecks;
    if (!looking)
        QTimer::singleShot(kZoomCheckMs, m_context.get(), [this, id] { checkZoomGesture(id); });
}

void QtChromiumBackend::checkZoomGesture(int id)
{
    QtBrowserHost* browser = find(id);
    if (!browser || !browser->page())
        return;
    const double factor = browser->page()->zoomFactor();
    // The tolerance keeps floating-point noise from passing as a gesture. With 1.0 kept and 1.1 on
    // the page, the difference of 0.1 counts, and zoomIn is true.
    if (std::fabs(factor - browser->zoomFactor) > 1e-3) {
        const bool zoomIn = factor > browser->zoomFactor;
        // Put back before the event is raised, so that a zoom the handler sets is not overwritten
        // afterwards.
        browser->page()->setZoomFactor(browser->zoomFactor);
        m_owner.RaiseZoomGesture(browser->ref(), zoomIn);
        if (!(browser = find(id)))
            return;
    }
    // Looking goes on after a gesture was found, so later steps are caught too; at zero the chain
    // ends and the next wheel step starts a new one.
    if (--browser->zoomChecksLeft > 0)
        QTimer::singleShot(kZoomCheckMs, m_context.get(), [this, id] { checkZoomGesture(id); });
}

void QtChromiumBackend::runBrowserCommand(int browserId, TCefBrowserCommand command)
{
    // Also the action for a command that matches no case below.
    QWebEnginePage::WebAction action = QWebEnginePage::Reload;
    switch (command) {
    case bcGoBack: action = QWebEnginePage::Back; break;
    case bcGoForward: action = QWebEnginePage::Forward; break;
    case bcReload: action = QWebEnginePage::Reload; break;
    case bcReloadIgnoreCache: action = QWebEnginePage::ReloadAndBypassCache; break;
    }
    postToPage(browserId, [action](QWebEnginePage& page) { page.triggerAction(action); });
}

// ^Find in page

void QtChromiumBackend::find(int browserId, const QString& text, bool forward, bool /*findNext*/)
{
    // This is the overload that looks a browser up by its id, not a search.
    QtBrowserHost* browser = find(browserId);
    if (!browser || !browser->page() || text.isEmpty())
        return;
    // The engine goes on to the next match when it is asked for the same text again.
    QWebEnginePage::FindFlags flags;
    if (!forward)
        flags |= QWebEnginePage::FindBackward;
    // The result comes later, when the browser may be gone, so the callback keeps the id and looks
    // it up again.
    browser->page()->findText(text, flags, [this, browserId](const QWebEngineFindTextResult& result) {
        if (QtBrowserHost* found = find(browserId))
            m_owner.RaiseFindResult(found->ref(), result.numberOfMatches(), result.activeMatch());
    });
}

void QtChromiumBackend::stopFinding(int browserId)
{
    QtBrowserHost* browser = find(browserId);
    // An empty text makes the engine end the search and clear its highlights, which is why find
    // turns empty text away.
    if (browser && browser->page())
        browser->page()->findText(QString());
}

void QtChromiumBackend::focusBrowser(int browserId)
{
    QtBrowserHost* browser = find(browserId);
    if (browser && browser->window())
        browser->window()->view()->setFocus(Qt::OtherFocusReason);
}
