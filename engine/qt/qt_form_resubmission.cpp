#include "engine/qt/qt_form_resubmission.h"

#include "engine/message_box.h"
#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_web_page.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineView>

namespace {
const QString kContinue = QStringLiteral("继续");
const QString kCancel = QStringLiteral("取消");
constexpr int kContinueResult = 1;
constexpr int kCancelResult = 2;
} // namespace

void QtFormResubmission::follow(QWebEnginePage* page)
{
    if (page && !of(page))
        new QtFormResubmission(page);
}

QtFormResubmission* QtFormResubmission::of(const QWebEnginePage* page)
{
    return page ? page->findChild<QtFormResubmission*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QtFormResubmission::QtFormResubmission(QWebEnginePage* page)
    : QObject(page)
    , m_page(page)
{
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        m_loading = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
        if (m_loading)
            return;
        QWebEngineHistory* history = m_page->history();
        m_shownIndex = history->currentItemIndex();
        NoteMainFrameLoadEnded(
            m_answers, m_shownIndex, history->count(), info.url().toString(QUrl::FullyEncoded).toStdString());
    });
}

void QtFormResubmission::noteRequest(const QWebEngineUrlRequestInfo& info)
{
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        NoteMainFrameRequest(m_answers, info.requestMethod().toStdString(),
            info.requestUrl().toString(QUrl::FullyEncoded).toStdString());
}

bool QtFormResubmission::showsFormAnswer() const
{
    return HasFormAnswers(m_answers) && IsFormAnswer(m_answers, m_page->history()->currentItemIndex());
}

bool QtFormResubmission::mayNavigate(const QUrl& url, QWebEnginePage::NavigationType type)
{
    // A page that has shown no form's answer goes untouched: a pop-up's history is not asked for
    // before the engine has given the page its contents.
    if (!HasFormAnswers(m_answers)) {
        m_agreed = false;
        return true;
    }
    // The history's current entry is already the one a back or forward step goes to. Such a step
    // onto an entry that a script's navigation made, and the page's own location.reload(), reach
    // the engine as a script's redirect to that entry's address; a server's redirect comes while a
    // load is under way.
    QWebEngineHistory* history = m_page->history();
    const int target = history->currentItemIndex();
    const auto bare = [](const QUrl& address) { return address.adjusted(QUrl::RemoveFragment); };
    const bool toEntry = target >= 0 && target < history->count() && bare(history->itemAt(target).url()) == bare(url);
    GoingKind kind = GoingKind::Other;
    if (type == QWebEnginePage::NavigationTypeReload)
        kind = GoingKind::Reload;
    else if (toEntry
        && (type == QWebEnginePage::NavigationTypeBackForward
            || (type == QWebEnginePage::NavigationTypeRedirect && !m_loading)))
        kind = target == m_shownIndex ? GoingKind::Reload : GoingKind::History;
    // A yes answers one going, the one it was given for, which comes next.
    const bool agreed = m_agreed;
    m_agreed = false;
    if (MayGoAtOnce(m_answers, kind, target, agreed))
        return true;
    if (!m_question)
        ask(target, kind == GoingKind::Reload);
    return false;
}

void QtFormResubmission::ask(int targetIndex, bool reload)
{
    MessageBoxRequest request;
    request.caption = QStringLiteral("确认重新提交表单");
    request.text = QStringLiteral("此网页使用了您之前输入的信息。重新载入会再次发送这些信息，"
                                  "例如再次提交订单或付款。要继续吗？");
    request.icon = MessageBoxRequest::Icon::Question;
    request.buttons = { { kContinue, kContinueResult }, { kCancel, kCancelResult } };
    request.defaultResult = kContinueResult;
    request.escapeResult = kCancelResult;
    request.topMost = false;
    QWebEngineView* view = QWebEngineView::forPage(m_page);
    QMessageBox* box = MakeNonModalMessageBox(request, view ? view->window() : nullptr);
    box->setObjectName(QStringLiteral("FormResubmissionQuestion"));
    m_question = box;
    // Dismissed (as 取消) when the browser ends.
    if (auto* page = qobject_cast<QtWebPage*>(m_page); page && page->host())
        page->host()->adoptDialog(box);
    connect(box, &QMessageBox::buttonClicked, this, [this, targetIndex, reload](QAbstractButton* button) {
        if (button && button->text() == kContinue)
            goAgain(targetIndex, reload);
    });
    box->show();
    box->activateWindow();
}

void QtFormResubmission::goAgain(int targetIndex, bool reload)
{
    QWebEngineHistory* history = m_page->history();
    if (!reload && (targetIndex < 0 || targetIndex >= history->count()))
        return;
    m_agreed = true;
    if (reload)
        m_page->triggerAction(QWebEnginePage::Reload);
    else
        history->goToItem(history->itemAt(targetIndex));
}
