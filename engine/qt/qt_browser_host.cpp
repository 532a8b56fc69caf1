#include "engine/qt/qt_browser_host.h"

#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_web_page.h"

#include <QDialog>

#include <algorithm>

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

QtBrowserHost::QtBrowserHost(int id, bool popup)
    : m_id(id)
    , m_popup(popup)
{
}

QtBrowserHost::~QtBrowserHost()
{
    // Only the component's own end (the engine shutting down, every loop returned) deletes a host
    // that has not ended: its page and window go now, before the profile.
    release(true);
}

void QtBrowserHost::adopt(QtWebPage* page, QtBrowserWindow* window)
{
    m_page = page;
    m_window = window;
    m_ref = std::make_shared<QtBrowser>(m_id, m_popup, reinterpret_cast<TCefWindowHandle>(window));
    page->setHost(this);
    // The main browser's window goes when the application frees the host control: the browser
    // ends with it.
    connect(window, &QObject::destroyed, this, [this] { end(); });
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
