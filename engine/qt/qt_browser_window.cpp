#include "engine/qt/qt_browser_window.h"

#include "engine/popup_placement.h"
#include "engine/tcefwindowparent.h"

#include <algorithm>

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>

QtBrowserWindow::QtBrowserWindow(QWebEnginePage* page, Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_hooks(std::move(hooks))
    , m_view(new QtWebView(m_hooks.contextMenu, this))
{
    setProperty(kEngineWindowProperty, true);
    m_view->setProperty(kEngineWindowProperty, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    // The widget that takes the page's input is made by the engine later, and again after a
    // renderer crash: it is picked up whenever the view gains a child.
    m_view->installEventFilter(this);
    m_view->setPage(page);
    for (QObject* child : m_view->children()) {
        if (child->isWidgetType())
            watchRenderWidget(static_cast<QWidget*>(child));
    }
}

namespace {
// What the window manager draws around the window; none before it has framed the window.
QMargins frameMarginsOf(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}
} // namespace

void QtBrowserWindow::applyPageGeometry(const QRect& requested)
{
    m_geometryUpdates.post([this, requested] { placeAsRequested(requested); });
}

void QtBrowserWindow::showPageTitle(const QString& title)
{
    m_titleUpdates.post([this, title] { setWindowTitle(title); });
}

void QtBrowserWindow::placeAsRequested(const QRect& requested)
{
    const QPoint position = requested.topLeft().isNull() ? frameGeometry().topLeft() : requested.topLeft();
    QScreen* screen = this->screen();
    if (!screen) {
        resize(requested.size());
        move(position);
        return;
    }
    // A new pop-up asks before the window manager has framed it; the frame its other windows have
    // stands in for its own until then (a window manager may even take a window the size of the
    // screen for a full-screen one and leave it bare).
    QMargins margins = frameMarginsOf(*this);
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (!margins.isNull())
            break;
        if (other != this && other->isVisible())
            margins = frameMarginsOf(*other);
    }
    const QRect area = screen->availableGeometry();
    const PlacementRect placed = PlacePopup({ position.x(), position.y(), requested.width(), requested.height() },
                                            { margins.left(), margins.top(), margins.right(), margins.bottom() },
                                            { area.x(), area.y(), area.width(), area.height() });
    resize(placed.width, placed.height);
    move(placed.x, placed.y);
}

void QtBrowserWindow::watchRenderWidget(QWidget* widget)
{
    if (widget->property(kEngineWindowProperty).toBool())
        return;
    widget->setProperty(kEngineWindowProperty, true);
    widget->installEventFilter(this);
}

void QtBrowserWindow::addBar(QWidget* bar, bool overPage)
{
    if (!bar)
        return;
    bar->setParent(this);
    if (!overPage) {
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, bar);
        return;
    }
    m_overlays.emplace_back(bar);
    bar->installEventFilter(this);
    bar->raise();
    placeOverlays();
}

void QtBrowserWindow::placeOverlays()
{
    const QRect page = m_view->geometry();
    for (const QPointer<QWidget>& overlay : m_overlays) {
        if (!overlay)
            continue;
        const QSize size = overlay->sizeHint().boundedTo(page.size());
        overlay->setGeometry(page.right() + 1 - size.width(), page.top(), size.width(), size.height());
        overlay->raise();
    }
}

void QtBrowserWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool QtBrowserWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool overlay = std::any_of(m_overlays.begin(), m_overlays.end(),
                                     [watched](const QPointer<QWidget>& o) { return o == watched; });
    if (overlay) {
        // An overlay of the application's: kept in its corner as it shows or changes its size.
        if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
            placeOverlays();
        return false;
    }
    if (watched == m_view) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            placeOverlays();
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child && child->isWidgetType())
                watchRenderWidget(static_cast<QWidget*>(child));
        }
        return false;
    }
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::Wheel) && m_hooks.userActed)
        m_hooks.userActed();
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && m_hooks.preKey)
        return m_hooks.preKey(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::Wheel && m_hooks.zoomWheel
        && static_cast<QWheelEvent*>(event)->modifiers().testFlag(Qt::ControlModifier))
        m_hooks.zoomWheel();
    return false;
}

void QtBrowserWindow::unhandledKey(QKeyEvent* event)
{
    if (m_hooks.unhandledKey && m_hooks.unhandledKey(event))
        event->accept();
    else
        event->ignore();
}

void QtBrowserWindow::keyPressEvent(QKeyEvent* event)
{
    unhandledKey(event);
}

void QtBrowserWindow::keyReleaseEvent(QKeyEvent* event)
{
    unhandledKey(event);
}

void QtBrowserWindow::closeEvent(QCloseEvent* event)
{
    if (m_hooks.closeRequested && !m_hooks.closeRequested())
        event->ignore();
    else
        event->accept();
}
