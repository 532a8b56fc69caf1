/*
 * Turns typing, keys and clicks into calls of the three callbacks, and shows the count that comes
 * back through ShowResult. An edit starts a new search, while Enter and the arrow buttons go
 * through step, which asks for another match of the same text. Esc and the close button share
 * CloseBar. The bar does no searching itself, and a callback left unset is skipped.
 */
#include "shell/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {
constexpr int kFieldWidth = 200;
} // namespace

TFindBar::TFindBar(QWidget* parent)
    : QFrame(parent)
    , m_field(new QLineEdit(this))
    , m_count(new QLabel(this))
    , m_previous(new QToolButton(this))
    , m_next(new QToolButton(this))
    , m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("FindBar"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->setSpacing(4);
    m_field->setPlaceholderText(QStringLiteral("查找"));
    m_field->setFixedWidth(kFieldWidth);
    // The filter sees a key before the field does, so Enter and Esc can be taken here without a
    // subclass of the field.
    m_field->installEventFilter(this);
    m_count->setObjectName(QStringLiteral("FindCount"));
    // Room for seven characters keeps the buttons from shifting as the count changes; being a
    // minimum, it still lets a longer count widen the label.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(QStringLiteral("000/000")));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_previous->setArrowType(Qt::UpArrow);
    m_previous->setAccessibleName(QStringLiteral("上一个"));
    m_previous->setToolTip(m_previous->accessibleName());
    m_next->setArrowType(Qt::DownArrow);
    m_next->setAccessibleName(QStringLiteral("下一个"));
    m_next->setToolTip(m_next->accessibleName());
    m_close->setText(QStringLiteral("✕"));
    m_close->setAccessibleName(QStringLiteral("关闭"));
    m_close->setToolTip(m_close->accessibleName());
    // The buttons answer the mouse; the keyboard stays in the field.
    for (QToolButton* button : { m_previous, m_next, m_close }) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(true);
    }
    layout->addWidget(m_field);
    layout->addWidget(m_count);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_close);

    // textEdited comes only from the user's edits, not from setText, so text set by code starts no
    // search. The old count goes at once because it belongs to the previous text.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_count->clear();
        if (text.isEmpty()) {
            if (OnClear)
                OnClear();
        } else if (OnFind) {
            OnFind(text, true, false);
        }
    });
    connect(m_previous, &QToolButton::clicked, this, [this] { step(false); });
    connect(m_next, &QToolButton::clicked, this, [this] { step(true); });
    connect(m_close, &QToolButton::clicked, this, [this] { CloseBar(); });
    hide();
}

void TFindBar::Open()
{
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void TFindBar::CloseBar()
{
    // A second close must not call OnClose again. isHidden asks about the bar itself, so it also
    // holds while the parent window is not on screen.
    if (isHidden())
        return;
    hide();
    // The field keeps its text, so the next Open offers it selected, ready to be reused or typed
    // over.
    m_count->clear();
    if (OnClose)
        OnClose();
}

void TFindBar::step(bool forward)
{
    if (!m_field->text().isEmpty() && OnFind)
        OnFind(m_field->text(), forward, true);
}

void TFindBar::ShowResult(int activeMatchOrdinal, int count)
{
    // An answer may arrive after the bar was closed or the field emptied; it would bring back a
    // count that was just cleared.
    if (isHidden() || m_field->text().isEmpty())
        return;
    m_count->setText(QStringLiteral("%1/%2").arg(activeMatchOrdinal).arg(count));
}

QString TFindBar::CountText() const
{
    return m_count->text();
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            CloseBar();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter steps forward and Shift+Enter back; returning true keeps the key from the
            // field.
            step(!key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
