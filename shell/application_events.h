// The application message hook: sees every key message of the main thread's windows before
// they get it, in the window system's message form, and drops what the handler marks handled.
#pragma once

#include "engine/cef_types.h"

#include <QObject>

#include <functional>

// Main thread only.
class ApplicationEventsHook : public QObject {
public:
    using Handler = std::function<void(const TMsg& msg, bool& handled)>;
    explicit ApplicationEventsHook(Handler onMessage);
    ~ApplicationEventsHook() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_onMessage;
};
