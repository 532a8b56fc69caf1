// What a browser's concerns (its loads, keys, printing, full screen) reach of the browser they
// serve: its page and window, its name for the component, its close state, and a hold that keeps
// it from ending while a concern's call runs. The browser's host (qt_browser_host.h) is the one
// that gives it, and tells its concerns itself when it ends; they include nothing more of it.
// Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;
class QtBrowser;
class QtBrowserWindow;
class QtWebPage;

class QtBrowserParts : public QObject {
public:
    // Keeps the browser (and so its page and window) from ending while it lives. Move-only; a
    // default-made hold keeps nothing.
    class Hold {
    public:
        Hold() = default;
        explicit Hold(QtBrowserParts* browser);
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();
        void release();

    private:
        QPointer<QtBrowserParts> m_browser;
    };

    // Null once the browser has ended (or, for the window, once the host control freed it).
    virtual QtWebPage* page() const = 0;
    virtual QtBrowserWindow* window() const = 0;
    virtual const std::shared_ptr<QtBrowser>& ref() const = 0;
    virtual bool popup() const = 0;
    // On its way out: the close was answered with other than cbaCancel.
    virtual bool closing() const = 0;
    Hold hold() { return Hold(this); }
    // Takes a dialog the browser has open: dismissed as Cancel when the browser ends.
    virtual void adoptDialog(QWidget* dialog) = 0;

protected:
    ~QtBrowserParts() override = default;
    // The last hold has gone.
    virtual void holdsReleased() = 0;
    int holds() const { return m_holds; }

private:
    int m_holds = 0;
};
