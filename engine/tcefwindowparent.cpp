/*
 * Keeps the browser's window the size of its host once fitting is switched on, and recognises
 * engine widgets by a property on them or an ancestor.
 */
#include "engine/tcefwindowparent.h"

TCEFWindowParent::TCEFWindowParent(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
}

QWidget* TCEFWindowParent::BrowserWindow() const
{
    // Direct children only: widgets nested inside the browser's window must not be found.
    return findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

void TCEFWindowParent::FitBrowserWindow()
{
    // Set even with no browser yet, so a later resize fits it.
    m_fitting = true;
    if (QWidget* browser = BrowserWindow())
        browser->setGeometry(rect());
}

void TCEFWindowParent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_fitting)
        FitBrowserWindow();
}

bool IsEngineWindow(const QObject* object)
{
    for (; object; object = object->parent()) {
        if (object->property(kEngineWindowProperty).toBool())
            return true;
    }
    return false;
}
