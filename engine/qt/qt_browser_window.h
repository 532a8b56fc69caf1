// A browser's own window: the host control's only child for the main browser, a top-level window
// for a pop-up. It holds the view, shows the component each key before and after the page, and
// asks before a pop-up's window closes.
#pragma once

#include "engine/qt/qt_web_view.h"
#include "engine/update_throttle.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QKeyEvent;
class QWebEnginePage;

// Main thread only.
class QtBrowserWindow : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool(QKeyEvent* event)> preKey; // true: the page never sees the key
        std::function<bool(QKeyEvent* event)> unhandledKey; // true: a key the page left is consumed
        std::function<void()> zoomWheel; // the wheel turned with Ctrl held, on its way to the page
        std::function<bool()> closeRequested; // a top-level window's close: false keeps it open
        std::function<void()> userActed; // a key or mouse button pressed, or the wheel turned, on the page
        QtWebView::MenuHook contextMenu;
    };
    QtBrowserWindow(QWebEnginePage* page, Hooks hooks, QWidget* parent);

    QtWebView* view() const { return m_view; }
    // Takes a widget of the application's: along the top, above the page (which shrinks for it),
    // or over the page's top right corner, where it stays as the window and the widget resize.
    void addBar(QWidget* bar, bool overPage);
    // A pop-up's page asks for a client size and, unless the point is null, the frame's position;
    // the window goes there as far as the available area of its screen allows. A page that keeps
    // asking is followed a few times a second, to where it asked last.
    void applyPageGeometry(const QRect& requested);
    // A pop-up's caption follows its page's title the same way.
    void showPageTitle(const QString& title);

protected:
    // ^QObject
    bool eventFilter(QObject* watched, QEvent* event) override;
    // ^QWidget: the page's unhandled keys come back to the view's parent, which is this window.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watchRenderWidget(QWidget* widget);
    void unhandledKey(QKeyEvent* event);
    void placeOverlays();
    void placeAsRequested(const QRect& requested);

    Hooks m_hooks;
    QtWebView* m_view;
    std::vector<QPointer<QWidget>> m_overlays;
    UpdateThrottle m_geometryUpdates;
    UpdateThrottle m_titleUpdates;
};
