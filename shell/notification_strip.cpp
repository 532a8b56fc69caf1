/*
 * Keeps pages' notifications as one-line texts, newest first, and shows the latest few in a single
 * label. Adding one and closing the strip both change the list and then rebuild the label from it,
 * so the shown text and its accessible description stay in step. The strip starts hidden, appears
 * when a notification is added and is emptied as it closes.
 */
#include "shell/notification_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {
// A page's text beyond this is cut: the strip stays a strip.
constexpr int kMaxTitleLength = 200;
constexpr int kMaxBodyLength = 400;

// simplified() turns line breaks into spaces, so a notification stays one line; it runs before the
// cut, so the limit counts characters shown.
QString oneLine(const QString& text, int length) { return text.simplified().left(length); }
} // namespace

TNotificationStrip::TNotificationStrip(QWidget* parent)
    : QFrame(parent)
    , m_text(new QLabel(this))
    , m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("NotificationStrip1"));
    setStyleSheet(QStringLiteral("#NotificationStrip1 { background: #e6f4ea; border-bottom: 1px solid #a8d5b5; }"
                                 " #NotificationStrip1 QLabel { color: #134a26; }"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // Markup in a page's text is shown as typed, not rendered.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_close->setText(QStringLiteral("×"));
    m_close->setAccessibleName(QStringLiteral("关闭通知"));
    m_close->setToolTip(m_close->accessibleName());
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 4, 3);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QToolButton::clicked, this, [this] { CloseStrip(); });
    hide();
}

void TNotificationStrip::AddNotification(const QString& title, const QString& body)
{
    const QString text = oneLine(body, kMaxBodyLength);
    m_lines.prepend(QStringLiteral("通知: ") + oneLine(title, kMaxTitleLength)
        + (text.isEmpty() ? QString() : QStringLiteral(" — ") + text));
    showLines();
    show();
}

QString TNotificationStrip::Text() const { return m_text->text(); }

void TNotificationStrip::CloseStrip()
{
    m_lines.clear();
    showLines();
    hide();
}

void TNotificationStrip::showLines()
{
    // With five held, the three newest are listed and a last line counts the other 2.
    QStringList shown = m_lines.mid(0, kNotificationStripLines);
    if (m_lines.size() > kNotificationStripLines)
        shown.append(QStringLiteral("还有 %1 条较早的通知").arg(m_lines.size() - kNotificationStripLines));
    const QString text = shown.join(QLatin1Char('\n'));
    m_text->setText(text);
    setAccessibleName(QStringLiteral("通知"));
    setAccessibleDescription(text);
}
