// Pages' notifications (a shop's new orders) on the desktop: each goes to the session's
// notification service (org.freedesktop.Notifications) with the page's title, text and icon, the
// client named as the application. A click on it brings the client's window up and reaches the
// page (onclick); its close reaches the page (onclose); one with the tag of an earlier one takes
// that one's place. Where no service answers, the component shows it in the client's window.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>

class QDBusMessage;
class QWebEngineNotification;
class QWebEngineProfile;

// The profile's one presenter: owned by the engine, made with its context and deleted before the
// profile. Main thread only.
class QtNotifications : public QObject {
    Q_OBJECT
public:
    // Shows, in the client's own window, a notification that no service took.
    using Fallback = std::function<void(const QUrl& origin, const QString& title, const QString& body)>;
    QtNotifications(QWebEngineProfile* profile, Fallback fallback);
    ~QtNotifications() override;

private slots:
    // ^org.freedesktop.Notifications signals
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    void present(std::unique_ptr<QWebEngineNotification> notification);
    void shown(QWebEngineNotification* notification, uint id);
    void notShown(QWebEngineNotification* notification);

    QWebEngineProfile* m_profile;
    Fallback m_fallback;
    bool m_listening = false;
    // Waiting for the service's answer, and shown under the service's number.
    std::map<QWebEngineNotification*, std::unique_ptr<QWebEngineNotification>> m_pending;
    std::map<uint, std::unique_ptr<QWebEngineNotification>> m_shown;
};
