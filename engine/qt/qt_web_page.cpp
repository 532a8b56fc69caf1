#include "engine/qt/qt_web_page.h"

#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_file_chooser.h"

#include <QCoreApplication>
#include <QWebEngineView>

QWebEnginePage* QtWebPage::createWindow(WebWindowType type)
{
    return m_factory ? m_factory(type) : nullptr;
}

QtJavaScriptDialogs::Answer QtWebPage::runDialog(QtJavaScriptDialogs::Kind kind, const QUrl& origin,
                                                 const QString& msg, const QString& defaultValue)
{
    // The dialog's loop runs inside the engine's call into the page: the browser may not end
    // until it is over.
    const QtBrowserHost::Hold hold = m_host ? m_host->hold() : QtBrowserHost::Hold();
    if (m_host && m_host->ending())
        return QtJavaScriptDialogs::Answer { kind == QtJavaScriptDialogs::Kind::LeavePage, QString() };
    return m_dialogs.run(kind, origin, msg, defaultValue);
}

void QtWebPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    runDialog(QtJavaScriptDialogs::Kind::Alert, securityOrigin, msg);
}

bool QtWebPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    // Qt asks its leave-page question through here too, in its own (translated) words.
    const bool leavePage = msg
        == QCoreApplication::translate("QWebEnginePage",
                                       "Are you sure you want to leave this page? Changes that you made may not be saved.");
    return runDialog(leavePage ? QtJavaScriptDialogs::Kind::LeavePage : QtJavaScriptDialogs::Kind::Confirm,
                     securityOrigin, msg)
        .accepted;
}

bool QtWebPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                                 QString* result)
{
    const QtJavaScriptDialogs::Answer answer
        = runDialog(QtJavaScriptDialogs::Kind::Prompt, securityOrigin, msg, defaultValue);
    if (answer.accepted && result)
        *result = answer.text;
    return answer.accepted;
}

QStringList QtWebPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                   const QStringList& acceptedMimeTypes)
{
    const QtBrowserHost::Hold hold = m_host ? m_host->hold() : QtBrowserHost::Hold();
    if (m_host && m_host->ending())
        return QStringList();
    QWebEngineView* view = QWebEngineView::forPage(this);
    return ChooseFilesForPage(view ? view->window() : nullptr, m_host, mode, oldFiles, acceptedMimeTypes);
}
