// One browser's life over Qt WebEngine, the main browser's or a pop-up's: its page, its window
// (and the view in it), the dialogs it has open, its close state, and one object per concern of
// the browser, each holding its own state: loads (qt_browser_loads.h), keys with zoom and find
// (qt_browser_keys.h), printing (qt_browser_printing.h) and full screen (qt_browser_full_screen.h).
// The host wires its concerns to its page and window; the page's events no concern takes (its
// title, address, certificate errors, context menu) it raises itself.
//
// Who owns what, and when it may end:
// - The component (QtChromiumBackend) makes a host for each browser and finds it by id in its
//   registry until the host ends. The host owns its page and every dialog it has adopted. A
//   pop-up's host owns its window; the main browser's window is the host control's child, and
//   the application ends it by freeing the host control.
// - Whatever runs for the browser and may outlast a call (a dialog's loop, an engine call of its
//   page that may open one, a print job) holds the host (hold()). A hold taken on the stack
//   keeps the host and its page alive until the frame returns; a job's hold until the job ends.
// - A host ends when its close is carried out or its window goes (end()): it dismisses every
//   dialog it has open as Cancel, hides a pop-up's window, and, once no hold is left, deletes its
//   page, a pop-up's window and itself with deleteLater() from the event loop, after telling the
//   component (ended()). It never ends inside a loop of its own dialog nor inside an engine call
//   of its page: those hold it.
// - Dialogs are heap objects behind QPointer; one that must answer the engine synchronously runs
//   a loop of its own inside the engine's call, under a hold (Qt 6.4 asks JavaScript dialogs, the
//   file chooser and the login box synchronously), and reads nothing of the dialog after the loop
//   without checking it is still there.
// Main thread only.
#pragma once

#include "engine/qt/qt_browser_printing.h"
#include "engine/qt/qt_browser_window.h"
#include "engine/qt/qt_engine_objects.h"
#include "engine/qt/qt_hang_watch.h"
#include "engine/qt/qt_web_page.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QWidget;
class QtBrowserFullScreen;
class QtBrowserKeys;
class QtBrowserLoads;
class TChromium;

class QtBrowserHost : public QObject {
    Q_OBJECT
public:
    // Keeps the host (and so its page and window) from ending while it lives. Move-only; a
    // default-made hold keeps nothing.
    class Hold {
    public:
        Hold() = default;
        explicit Hold(QtBrowserHost* host);
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();
        void release();

    private:
        QPointer<QtBrowserHost> m_host;
    };

    QtBrowserHost(int id, bool popup, TChromium& owner);
    ~QtBrowserHost() override;

    // What the window tells the browser: the keys, Ctrl+wheel and the context menu. (Its close
    // is the component's.)
    QtBrowserWindow::Hooks windowHooks();
    // Takes the browser's page and its window, once both are made, and makes its concerns.
    void adopt(QtWebPage* page, QtBrowserWindow* window, QtBrowserPrinting::Shared printing);

    int id() const { return m_id; }
    bool popup() const { return m_popup; }
    const std::shared_ptr<QtBrowser>& ref() const { return m_ref; }
    // Null once the host has ended (or, for the window, once the host control freed it).
    QtWebPage* page() const { return m_page; }
    QtBrowserWindow* window() const { return m_window; }

    Hold hold() { return Hold(this); }
    bool held() const { return m_holds > 0; }

    // Takes a dialog the browser has open: dismissed as Cancel (QDialog::reject) when the host
    // ends, and deleted with it if it is still there.
    void adoptDialog(QWidget* dialog);
    // Dismisses every open dialog as Cancel; the host lives on.
    void dismissDialogs();
    // Whether a dialog other than `except` is open: the page waits on the user.
    bool hasOpenDialog(const QWidget* except = nullptr) const;

    // ^Close state
    // The close was answered with other than cbaCancel: the browser is on its way out.
    bool closing() const { return m_closing; }
    void markClosing() { m_closing = true; }
    // The browser goes: its dialogs are dismissed now; the host ends once no hold is left.
    void end();
    bool ending() const { return m_ending; }

    // ^Concerns, made by adopt() and gone with the host.
    QtBrowserLoads& loads() const { return *m_loads; }
    QtBrowserKeys& keys() const { return *m_keys; }
    QtBrowserPrinting& printing() const { return *m_printing; }
    QtBrowserFullScreen& fullScreen() const { return *m_fullScreen; }

signals:
    // The host ends now: what still refers to it lets go. Raised once, from the event loop.
    void ended(int id);
    // The host's end was asked for: jobs under way stop and let go of their holds.
    void endRequested();

private:
    // The page's events no concern takes.
    void followPage();
    // Lets go of the page, a pop-up's window and the dialogs: now, or from the event loop.
    void release(bool now);
    void finishIfFree();

    const int m_id;
    const bool m_popup;
    TChromium& m_owner;
    std::shared_ptr<QtBrowser> m_ref;
    QPointer<QtWebPage> m_page;
    QPointer<QtBrowserWindow> m_window;
    std::vector<QPointer<QWidget>> m_dialogs;
    int m_holds = 0;
    bool m_closing = false;
    bool m_ending = false;
    bool m_finishPosted = false;
    std::unique_ptr<QtBrowserPrinting> m_printing;
    std::unique_ptr<QtBrowserLoads> m_loads;
    std::unique_ptr<QtBrowserKeys> m_keys;
    std::unique_ptr<QtBrowserFullScreen> m_fullScreen;
    std::unique_ptr<QtHangWatch> m_hangWatch;
};
