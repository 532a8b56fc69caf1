#include "shell/full_screen_hint.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

namespace {
constexpr int kShownMs = 4000; // on entering, and after the pointer left the top edge
constexpr int kPointerWatchMs = 200;
constexpr int kTopEdgePixels = 2; // the pointer this close to the screen's top counts as there
} // namespace

TFullScreenHint::TFullScreenHint(QWidget* parent)
    : QFrame(parent)
    , m_hostLabel(new QLabel(this))
    , m_keyLabel(new QLabel(QStringLiteral("按 Esc 退出全屏"), this))
{
    setObjectName(QStringLiteral("FullScreenHint"));
    setStyleSheet(QStringLiteral("#FullScreenHint { background: rgb(32, 33, 36); border-radius: 6px; }"
                                 " #FullScreenHint QLabel { color: white; padding: 6px 4px; }"));
    m_hostLabel->setObjectName(QStringLiteral("FullScreenHost"));
    m_hostLabel->setTextFormat(Qt::PlainText);
    QFont bold = m_hostLabel->font();
    bold.setPixelSize(15);
    bold.setBold(true);
    m_hostLabel->setFont(bold);
    m_keyLabel->setObjectName(QStringLiteral("FullScreenKey"));
    QFont plain = m_keyLabel->font();
    plain.setPixelSize(15);
    m_keyLabel->setFont(plain);
    m_keyLabel->setAccessibleName(m_keyLabel->text());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 2, 14, 2);
    layout->setSpacing(12);
    layout->addWidget(m_hostLabel);
    layout->addWidget(m_keyLabel);
    // Pointer and keys go to the page beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_hide.setSingleShot(true);
    connect(&m_hide, &QTimer::timeout, this, [this] { hide(); });
    m_pointerWatch.setInterval(kPointerWatchMs);
    connect(&m_pointerWatch, &QTimer::timeout, this, [this] { watchPointer(); });
    hide();
}

void TFullScreenHint::Enter(const QString& host, bool returnsAtTopEdge)
{
    m_host = host;
    m_returnsAtTopEdge = returnsAtTopEdge;
    m_hostLabel->setText(host);
    m_hostLabel->setAccessibleName(host);
    m_hostLabel->setVisible(!host.isEmpty());
    showForAWhile();
    if (returnsAtTopEdge)
        m_pointerWatch.start();
    else
        m_pointerWatch.stop();
}

void TFullScreenHint::Leave()
{
    m_pointerWatch.stop();
    m_hide.stop();
    hide();
}

void TFullScreenHint::showForAWhile()
{
    place();
    show();
    raise();
    m_hide.start(kShownMs);
}

void TFullScreenHint::watchPointer()
{
    QWidget* window = this->window();
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen || !window->isActiveWindow())
        return;
    const QPoint pointer = QCursor::pos(screen);
    const QRect area = screen->geometry();
    // While the pointer rests at the top edge the bar stays; it goes a while after it has left.
    if (area.contains(pointer) && pointer.y() - area.top() < kTopEdgePixels)
        showForAWhile();
}

void TFullScreenHint::place()
{
    // The browser's window keeps it in the page's top corner as it shows and resizes.
    adjustSize();
}
