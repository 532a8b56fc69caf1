// A later start's start-up token, used by the running client: the desktop's launch feedback
// (the busy cursor, a launching entry in the task bar) belongs to the start that ended, and the
// token lets the window come forward past focus-stealing prevention.
#pragma once

#include <QByteArray>

class QWidget;

// Main thread. Activates the window. On X11 the launch's time stamp (DESKTOP_STARTUP_ID's "_TIME"
// part) goes with a second activation request, and the launch is marked complete ("remove" in
// the start-up notification protocol). On Wayland Qt activates with the token
// (XDG_ACTIVATION_TOKEN), which also ends the launch for the compositor. Empty token: a plain
// activation.
void ActivateWithStartupToken(QWidget* window, const QByteArray& token);

// The time stamp in an X11 start-up id ("..._TIME<digits>"); 0 when there is none.
unsigned long StartupIdTimestamp(const QByteArray& startupId);
// The start-up notification message that completes the launch, as sent (without its final NUL).
QByteArray StartupRemoveMessage(const QByteArray& startupId);
