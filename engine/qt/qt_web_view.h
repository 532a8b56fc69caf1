// A browser's view: Qt WebEngine's view whose context menu passes through the component first.
#pragma once

#include <QWebEngineView>

#include <functional>

class QMenu;

// Main thread only.
class QtWebView : public QWebEngineView {
    Q_OBJECT
public:
    // Gets the page's standard menu and the click position; may remove entries.
    using MenuHook = std::function<void(QMenu* menu, const QPoint& position)>;
    QtWebView(MenuHook hook, QWidget* parent) : QWebEngineView(parent), m_hook(std::move(hook)) { }

protected:
    // ^QWidget
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    MenuHook m_hook;
};
