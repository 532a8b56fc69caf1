#include "engine/qt/qt_browser_host.h"

#include "engine/qt/qt_browser_full_screen.h"
#include "engine/qt/qt_browser_keys.h"
#include "engine/qt/qt_browser_loads.h"
#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_web_page.h"
#include "engine/tchromium.h"

#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QWebEngineCertificateError>

#include <algorithm>
#include <cstring>

namespace {
// Whether the title is the one Chromium shows for a page that has none: the address without
// "http://" and user information, escapes undone, a bare host's trailing slash left out.
bool IsAddressStandIn(const QString& title, const QUrl& url)
{
    if (title.isEmpty() || url.isEmpty())
        return false;
    const auto plain = [](const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); };
    QString address = url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
    if (url.scheme() == QStringLiteral("http"))
        address.remove(0, int(std::strlen("http://")));
    if (plain(title) == plain(address))
        return true;
    return address.endsWith(QLatin1Char('/')) && url.path() == QStringLiteral("/") && !url.hasQuery()
        && !url.hasFragment() && plain(title) == plain(address.chopped(1));
}
} // namespace

QtBrowserHost::Hold::Hold(QtBrowserHost* host)
    : m_host(host)
{
    if (host)
        ++host->m_holds;
}

QtBrowserHost::Hold::Hold(Hold&& other) noexcept
    : m_host(std::move(other.m_host))
{
    other.m_host = nullptr;
}

QtBrowserHost::Hold& QtBrowserHost::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        release();
        m_host = std::move(other.m_host);
        other.m_host = nullptr;
    }
    return *this;
}

QtBrowserHost::Hold::~Hold()
{
    release();
}

void QtBrowserHost::Hold::release()
{
    QtBrowserHost* host = m_host;
    m_host = nullptr;
    if (host && --host->m_holds == 0)
        host->finishIfFree();
}

QtBrowserHost::QtBrowserHost(int id, bool popup, TChromium& owner)
    : m_id(id)
    , m_popup(popup)
    , m_owner(owner)
{
}

QtBrowserHost::~QtBrowserHost()
{
    // Only the component's own end (the engine shutting down, every loop returned) deletes a host
    // that has not ended: its page and window go now, before the profile.
    release(true);
}

QtBrowserWindow::Hooks QtBrowserHost::windowHooks()
{
    // The window may outlive the host: the main browser's is the host control's.
    const QPointer<QtBrowserHost> self(this);
    QtBrowserWindow::Hooks hooks;
    hooks.preKey = [self](QKeyEvent* event) {
        if (!self || !self->m_keys)
            return false;
        self->m_fullScreen->leaveOnKey(*event);
        return self->m_keys->preKey(event);
    };
    hooks.unhandledKey = [self](QKeyEvent* event) { return self && self->m_keys && self->m_keys->unhandledKey(event); };
    hooks.zoomWheel = [self] {
        if (self && self->m_keys)
            self->m_keys->zoomWheel();
    };
    hooks.userActed = [self] {
        if (self && self->m_hangWatch)
            self->m_hangWatch->userActed();
    };
    hooks.contextMenu = [self](QMenu* menu, const QPoint& position) {
        if (!self)
            return;
        QtMenuModel model(menu);
        const QtContextMenuParams params(position.x(), position.y());
        const QtFrame frame(true, self->m_page ? self->m_page->url().toString() : QString());
        self->m_owner.RaiseBeforeContextMenu(self->m_ref, &frame, &params, &model);
    };
    return hooks;
}

void QtBrowserHost::adopt(QtWebPage* page, QtBrowserWindow* window, QtBrowserPrinting::Shared printing)
{
    m_page = page;
    m_window = window;
    m_ref = std::make_shared<QtBrowser>(m_id, m_popup, reinterpret_cast<TCefWindowHandle>(window));
    page->setHost(this);
    // The main browser's window goes when the application frees the host control: the browser
    // ends with it.
    connect(window, &QObject::destroyed, this, [this] { end(); });
    // Printing first: a renderer's end stops the print before it is reported.
    m_printing = std::make_unique<QtBrowserPrinting>(*this, std::move(printing));
    m_loads = std::make_unique<QtBrowserLoads>(*this, m_owner);
    m_keys = std::make_unique<QtBrowserKeys>(*this, m_owner);
    m_fullScreen = std::make_unique<QtBrowserFullScreen>(*this, m_owner);
    m_hangWatch = std::make_unique<QtHangWatch>(*this, *page);
    followPage();
}

void QtBrowserHost::followPage()
{
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        // Fully encoded: a host in punycode, as it is resolved, not as it may be made to look.
        const QString address = url.toString(QUrl::FullyEncoded);
        const QtFrame frame(true, address);
        m_owner.RaiseAddressChange(m_ref, &frame, address);
    });
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        // A pop-up's window is the engine's own and shows its page's title; the shell titles its own.
        if (m_popup && m_window)
            m_window->showPageTitle(title);
        // Qt gives a page without a title of its own its address as the title; the engine reports
        // the page's own title, and so an empty one.
        const bool standIn = m_page && IsAddressStandIn(title, m_page->url());
        m_owner.RaiseTitleChange(m_ref, standIn ? QString() : title);
    });
    connect(m_page, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError& error) {
        QWebEngineCertificateError answer = error;
        if (m_ending) {
            answer.rejectCertificate();
            return;
        }
        const Hold hold = this->hold();
        QtSslInfo sslInfo(error.type());
        QtRequestCallback callback;
        const bool result
            = m_owner.RaiseCertificateError(m_ref, error.type(), error.url().toString(), &sslInfo, &callback);
        if (callback.answer.value_or(result))
            answer.acceptCertificate();
        else
            answer.rejectCertificate();
    });
}

void QtBrowserHost::adoptDialog(QWidget* dialog)
{
    m_dialogs.erase(std::remove_if(m_dialogs.begin(), m_dialogs.end(), [](const QPointer<QWidget>& d) { return !d; }),
                    m_dialogs.end());
    m_dialogs.emplace_back(dialog);
    if (m_ending)
        dismissDialogs();
}

bool QtBrowserHost::hasOpenDialog(const QWidget* except) const
{
    return std::any_of(m_dialogs.begin(), m_dialogs.end(),
                       [except](const QPointer<QWidget>& d) { return d && d != except && d->isVisible(); });
}

void QtBrowserHost::dismissDialogs()
{
    // A copy: a dialog's answer may open or adopt another.
    const auto dialogs = m_dialogs;
    for (const QPointer<QWidget>& dialog : dialogs) {
        if (!dialog)
            continue;
        if (auto* asDialog = qobject_cast<QDialog*>(dialog.data()))
            asDialog->reject();
        else
            dialog->close();
    }
}

void QtBrowserHost::end()
{
    if (m_ending)
        return;
    m_ending = true;
    m_closing = true;
    dismissDialogs();
    emit endRequested();
    if (m_popup && m_window)
        m_window->hide();
    finishIfFree();
}

void QtBrowserHost::finishIfFree()
{
    if (!m_ending || m_holds > 0 || m_finishPosted)
        return;
    m_finishPosted = true;
    // From the event loop: the call that freed the last hold may itself be inside the page.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_holds > 0) {
                // Held again meanwhile (a dialog opened as the close was on its way): the last
                // hold's end finishes it.
                m_finishPosted = false;
                return;
            }
            emit ended(m_id);
            release(false);
            deleteLater();
        },
        Qt::QueuedConnection);
}

void QtBrowserHost::release(bool now)
{
    const auto dispose = [now](QObject* object) {
        if (now)
            delete object;
        else
            object->deleteLater();
    };
    const auto dialogs = std::move(m_dialogs);
    m_dialogs.clear();
    for (const QPointer<QWidget>& dialog : dialogs) {
        if (dialog) {
            dialog->hide();
            dispose(dialog);
        }
    }
    QtBrowserWindow* window = m_window;
    m_window = nullptr;
    if (window) {
        disconnect(window, nullptr, this, nullptr);
        // The main browser's window is the host control's: the application frees it.
        if (m_popup)
            dispose(window);
    }
    QtWebPage* page = m_page;
    m_page = nullptr;
    if (page) {
        page->setHost(nullptr);
        dispose(page);
    }
}
