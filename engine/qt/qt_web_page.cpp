#include "engine/qt/qt_web_page.h"

#include "engine/qt/qt_file_chooser.h"
#include "engine/qt/qt_print_request.h"

#include <QCoreApplication>
#include <QWebEngineView>

QWebEnginePage* QtWebPage::createWindow(WebWindowType type)
{
    return m_factory ? m_factory(type) : nullptr;
}

bool QtWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (QtPrintRequests::IsPrintAddress(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void QtWebPage::release()
{
    if (!m_dialogs.running()) {
        delete this;
        return;
    }
    m_released = true;
    m_dialogs.browserClosing();
}

QtJavaScriptDialogs::Answer QtWebPage::runDialog(QtJavaScriptDialogs::Kind kind, const QUrl& origin,
                                                 const QString& msg, const QString& defaultValue)
{
    const QtJavaScriptDialogs::Answer answer = m_dialogs.run(kind, origin, msg, defaultValue);
    // The deletion waits until the engine's call into the page has returned.
    if (m_released && !m_dialogs.running())
        deleteLater();
    return answer;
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
    QWebEngineView* view = QWebEngineView::forPage(this);
    return ChooseFilesForPage(view ? view->window() : nullptr, mode, oldFiles, acceptedMimeTypes);
}
