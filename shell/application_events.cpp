#include "shell/application_events.h"

#include "engine/key_codes.h"
#include "engine/tcefwindowparent.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

ApplicationEventsHook::ApplicationEventsHook(Handler onMessage)
    : m_onMessage(std::move(onMessage))
{
    QCoreApplication::instance()->installEventFilter(this);
}

ApplicationEventsHook::~ApplicationEventsHook()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool ApplicationEventsHook::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    // Only the shell's own windows: a page's keys belong to the engine and meet its key events.
    if (!watched->isWidgetType() || IsEngineWindow(watched))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // A shortcut override comes before the key press and is judged like it, so no shortcut fires.
    const TMsg msg = KeyMessageFor(*key, type != QEvent::KeyRelease,
                                   reinterpret_cast<uintptr_t>(watched));
    bool handled = false;
    m_onMessage(msg, handled);
    if (handled && type == QEvent::ShortcutOverride)
        event->accept();
    return handled;
}
