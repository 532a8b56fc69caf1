#include "shell/external_site_strip.h"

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
    setText(QStringLiteral("外部网站: ") + host);
    setAccessibleName(text());
    setToolTip(text());
    show();
}

void TExternalSiteStrip::ClearHost()
{
    m_host.clear();
    hide();
}
