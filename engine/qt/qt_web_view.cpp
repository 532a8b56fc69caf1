#include "engine/qt/qt_web_view.h"

#include <QContextMenuEvent>
#include <QMenu>

void QtWebView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    if (m_hook)
        m_hook(menu, event->pos());
    // What the hook left is shown; an emptied menu shows nothing.
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    menu->popup(event->globalPos());
}
