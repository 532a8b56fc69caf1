#include "shell/external_site_strip.h"

#include "site/registrable_domain.h"

#include <QFile>
#include <QResizeEvent>

namespace {
const QString kPrefix = QStringLiteral("外部网站: ");
const QString kEllipsis = QStringLiteral("…");
// Where Debian's publicsuffix package keeps the list. Without it a host's last two labels count.
constexpr char kPublicSuffixList[] = "/usr/share/publicsuffix/public_suffix_list.dat";

const PublicSuffixRules& publicSuffixes()
{
    static const PublicSuffixRules rules = [] {
        QFile list(QString::fromLatin1(kPublicSuffixList));
        return list.open(QIODevice::ReadOnly) ? PublicSuffixRules(list.readAll().toStdString()) : PublicSuffixRules();
    }();
    return rules;
}
} // namespace

TExternalSiteStrip::TExternalSiteStrip(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("ExternalSiteStrip"));
    setTextFormat(Qt::PlainText);
    // The host can be selected and copied (to report it), but the strip takes no keys otherwise.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setStyleSheet(QStringLiteral("#ExternalSiteStrip { background: #fff3cd; color: #5c4400;"
                                 " border-bottom: 1px solid #e6c36a; padding: 3px 8px; }"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TExternalSiteStrip::ShowHost(const QString& host)
{
    m_host = host;
    // The window may not be made narrower than the prefix and the registered part.
    const QString domain = QString::fromStdString(RegistrableDomain(host.toStdString(), publicSuffixes()));
    const QString least = kPrefix + (domain == host ? QString() : kEllipsis) + domain;
    const QMargins margins = contentsMargins();
    setMinimumWidth(fontMetrics().horizontalAdvance(least) + margins.left() + margins.right() + 2 * margin() + 2);
    // The whole host, for the user to read and copy.
    setToolTip(kPrefix + host);
    fitText();
    show();
}

void TExternalSiteStrip::ClearHost()
{
    m_host.clear();
    // Hidden, it names nothing to a screen reader either.
    clear();
    setAccessibleName(QString());
    setToolTip(QString());
    setMinimumWidth(0);
    hide();
}

void TExternalSiteStrip::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (!m_host.isEmpty())
        fitText();
}

void TExternalSiteStrip::fitText()
{
    // What is shown is what a screen reader reads.
    const int room = contentsRect().width() - 2 * margin() - fontMetrics().horizontalAdvance(kPrefix);
    const QString shown = kPrefix + fontMetrics().elidedText(m_host, Qt::ElideLeft, std::max(room, 0));
    if (shown == text())
        return;
    setText(shown);
    setAccessibleName(shown);
}
