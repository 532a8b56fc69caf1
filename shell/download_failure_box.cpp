/*
 * Appends each failure to one list and rebuilds the whole text from it, which then goes into the
 * visible box or into a new one.
 */
#include "shell/download_failure_box.h"

#include "engine/message_box.h"
#include "shell/ansi_text.h"

#include <QMessageBox>

void DownloadFailureBox::Add(const DownloadFailureEntry& failure)
{
    // Once acknowledged, the list starts afresh.
    if (m_box && !m_box->isVisible())
        m_box->deleteLater();
    if (!m_box || !m_box->isVisible()) {
        // Cleared by hand: deleteLater only acts from the event loop, so the pointer would still
        // name the dismissed box.
        m_box = nullptr;
        m_failures.clear();
    }
    m_failures.push_back(failure);
    const QString text = Widen(DownloadFailureMessage(m_failures));
    if (m_box) {
        m_box->setText(text);
        m_box->adjustSize();
        return;
    }
    MessageBoxRequest request
        = OneButtonBox(QStringLiteral("下载失败"), text, MessageBoxRequest::Icon::Warning, QStringLiteral("确定"));
    request.topMost = false;
    m_box = MakeNonModalMessageBox(request, m_owner);
    m_box->setObjectName(QStringLiteral("DownloadFailureBox"));
    m_box->show();
    m_box->raise();
}
