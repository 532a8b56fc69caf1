/*
 * Hands each page notification to the session's notification service over D-Bus and carries the
 * service's signals back to the page. A notification is owned by m_pending, keyed by its pointer,
 * until the reply to the Notify call arrives. A good reply moves it into m_shown under the number
 * the service gave, and an error, or a bus that can't be listened on, sends it to the fallback
 * instead. Clicks and closes are then matched to m_shown by that number. The metatype has to be
 * registered before the first icon is sent, and the presenter is taken off the profile before this
 * object goes.
 */
#include "engine/qt/qt_notifications.h"

#include "engine/message_box.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QWebEngineNotification>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The same key goes out in the Notify call and is compared in actionInvoked(); if the two
// differed, clicks would be dropped.
const QString kDefaultAction = QStringLiteral("default");
// A service that takes longer than this to answer is taken for none.
constexpr int kCallTimeoutMs = 5000;

// The "image-data" hint: raw RGBA rows, as the notification service defines its (iiibiiay) structure.
struct NotificationImage {
    // The defaults below the sizes describe Format_RGBA8888, the format present() converts to:
    // alpha, 8 bits a sample, 4 channels. Another format there would need other values here.
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};
} // namespace

// Lets a QVariant carry the image in the hints map. The macro specializes a Qt template, so it
// stands outside the unnamed namespace.
Q_DECLARE_METATYPE(NotificationImage)

namespace {
// The fields are written in the order of the signature; operator>> must read them in the same
// order.
QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImage& image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
             << image.channels << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImage& image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample
        >> image.channels >> image.data;
    argument.endStructure();
    return argument;
}

// A port the address leaves out is -1, so two addresses without one match on scheme and host
// alone.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

// The window of the page that sent the notification (a pop-up's, or the main window), else the
// client's first window on the screen.
QWidget* windowFor(const QUrl& origin)
{
    QWidget* any = nullptr;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        auto* view = qobject_cast<QWebEngineView*>(widget);
        if (!view || !view->page() || !view->window())
            continue;
        if (sameOrigin(view->page()->url(), origin))
            return view->window();
        // Only a visible window serves as the substitute, while a page of the same origin is taken
        // even when its window is hidden. With neither, the result is null, which bringUp()
        // accepts.
        if (!any && view->window()->isVisible())
            any = view->window();
    }
    return any;
}

void bringUp(QWidget* window)
{
    if (!window)
        return;
    // Clears only the minimized bit, so a window that was maximized before comes back maximized;
    // show() alone would leave it minimized.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

QtNotifications::QtNotifications(QWebEngineProfile* profile, Fallback fallback)
    : m_profile(profile)
    , m_fallback(std::move(fallback))
{
    // Without this D-Bus could not marshal the NotificationImage inside the hints.
    qDBusRegisterMetaType<NotificationImage>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // From whichever process owns the service's name now or later.
    m_listening = bus.isConnected()
        && bus.connect(
            QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)))
        && bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
            SLOT(notificationClosed(uint, uint)));
    profile->setNotificationPresenter(
        [this](std::unique_ptr<QWebEngineNotification> notification) { present(std::move(notification)); });
}

QtNotifications::~QtNotifications()
{
    // The presenter's lambda holds this object's pointer, so the profile must still exist here and
    // must not call it afterwards.
    m_profile->setNotificationPresenter(nullptr);
    if (QDBusConnection::sessionBus().isConnected()) {
        QDBusConnection::sessionBus().disconnect(
            QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
        QDBusConnection::sessionBus().disconnect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"),
            this, SLOT(notificationClosed(uint, uint)));
    }
}

void QtNotifications::present(std::unique_ptr<QWebEngineNotification> notification)
{
    if (!notification)
        return;
    QWebEngineNotification* shown = notification.get();
    // The page closed it itself (notification.close()): it leaves the desktop too.
    connect(shown, &QWebEngineNotification::closed, this, [this, shown] {
        // Searched by pointer, as the page's signal carries no number. The object is the sender of
        // the signal being handled, hence release() and deleteLater() rather than deletion by
        // erase(); the return follows because erase() ends the iterator.
        for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
            if (it->second.get() != shown)
                continue;
            QDBusMessage call
                = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
            call << it->first;
            QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs);
            it->second.release()->deleteLater();
            m_shown.erase(it);
            return;
        }
    });
    // One with the tag of an earlier one of its page takes that one's place; one without a tag
    // takes nobody's (the engine counts two empty tags as the same).
    uint replaces = 0;
    // A number of 0 tells the service to replace nothing. Entries in m_shown are never null here,
    // since each release() is followed at once by an erase().
    for (const auto& [id, earlier] : m_shown) {
        if (!shown->tag().isEmpty() && earlier->matches(shown))
            replaces = id;
    }
    // From here the parameter is empty and only the raw pointer is used; the object itself has not
    // moved.
    m_pending.emplace(shown, std::move(notification));

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without both signals a click or close could never reach the page, so the service isn't asked
    // at all.
    if (!bus.isConnected() || !m_listening) {
        notShown(shown);
        return;
    }
    QVariantMap hints;
    const QImage icon = shown->icon();
    if (!icon.isNull()) {
        const QImage rgba = icon.convertToFormat(QImage::Format_RGBA8888);
        NotificationImage image;
        image.width = rgba.width();
        image.height = rgba.height();
        // The stride is in bytes: an icon 48 pixels wide has rows of 48 * 4 = 192 bytes, and 48
        // such rows make 9216 bytes of data.
        image.rowStride = int(rgba.bytesPerLine());
        image.data = QByteArray(reinterpret_cast<const char*>(rgba.constBits()), int(rgba.sizeInBytes()));
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(image));
    }
    if (!QGuiApplication::desktopFileName().isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The argument types form the call's signature, so replaces stays a uint and the timeout an
    // int. The empty string is the icon's name, as the picture travels in the hints; -1 leaves the
    // display time to the service.
    call << ApplicationTitle() << replaces << QString() << shown->title() << shown->message()
         << QStringList { kDefaultAction, QStringLiteral("查看") } << hints << int(-1);
    // Asynchronous, so the main thread doesn't wait for the service. The watcher is a child of
    // this object, so no reply is handled after its end.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, shown, replaces](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (reply.isError()) {
            notShown(shown);
            return;
        }
        // The earlier one is replaced on the desktop: the page hears nothing more of it.
        if (replaces && replaces != reply.value()) {
            // If 7 was to be replaced and the service answers 9, entry 7 is dropped here; if it
            // answers 7, shown() drops the old entry.
            if (auto it = m_shown.find(replaces); it != m_shown.end()) {
                it->second.release()->deleteLater();
                m_shown.erase(it);
            }
        }
        // The captured pointer hides the method of the same name, hence the explicit this.
        this->shown(shown, reply.value());
    });
}

void QtNotifications::shown(QWebEngineNotification* notification, uint id)
{
    auto pending = m_pending.find(notification);
    if (pending == m_pending.end())
        return;
    std::unique_ptr<QWebEngineNotification> owned = std::move(pending->second);
    m_pending.erase(pending);
    // emplace() leaves an existing key untouched, so the old holder of the number must go first or
    // the new notification would be lost.
    if (auto earlier = m_shown.find(id); earlier != m_shown.end()) {
        earlier->second.release()->deleteLater();
        m_shown.erase(earlier);
    }
    owned->show();
    m_shown.emplace(id, std::move(owned));
}

void QtNotifications::notShown(QWebEngineNotification* notification)
{
    auto pending = m_pending.find(notification);
    if (pending == m_pending.end())
        return;
    std::unique_ptr<QWebEngineNotification> owned = std::move(pending->second);
    m_pending.erase(pending);
    if (m_fallback)
        m_fallback(owned->origin(), owned->title(), owned->message());
    // The page is told its notification is displayed in this case too, since the fallback has
    // taken it.
    owned->show();
    // Nothing on the desktop can click or close it: the page hears nothing more of it.
    owned.release()->deleteLater();
}

void QtNotifications::actionInvoked(uint id, const QString& action)
{
    // The service's signals also concern other programs' notifications, so an unknown number is
    // normal. The entry stays after a click, until a close is reported.
    const auto it = m_shown.find(id);
    if (it == m_shown.end() || action != kDefaultAction)
        return;
    bringUp(windowFor(it->second->origin()));
    it->second->click();
}

void QtNotifications::notificationClosed(uint id, uint /*reason*/)
{
    auto it = m_shown.find(id);
    if (it == m_shown.end())
        return;
    std::unique_ptr<QWebEngineNotification> owned = std::move(it->second);
    // Erased before close(), so that a closed signal raised by it would find no entry and send no
    // CloseNotification back to the service.
    m_shown.erase(it);
    owned->close();
    owned.release()->deleteLater();
}
