/*
 * Carries numbered window messages as Qt events from any thread to a window.
 */
#include "shell/shell_messages.h"

#include <QCoreApplication>

ShellMessageEvent::ShellMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam, QString text)
    : QEvent(eventType())
    , message(message)
    , wParam(wParam)
    , lParam(lParam)
    , text(std::move(text))
{
}

QEvent::Type ShellMessageEvent::eventType()
{
    // Registered once, on the first call; C++ lets one thread run this initialiser.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostMessage(QObject* window, uint32_t message, uintptr_t wParam, intptr_t lParam, const QString& text)
{
    // Allocated with new because Qt's queue takes ownership.
    QCoreApplication::postEvent(window, new ShellMessageEvent(message, wParam, lParam, text));
}
