#include "engine/qt/qt_web_page.h"

#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_document_origin.h"
#include "engine/qt/qt_external_links.h"
#include "engine/qt/qt_file_chooser.h"
#include "engine/qt/qt_form_resubmission.h"
#include "engine/qt/qt_print_request.h"

#include <QCoreApplication>
#include <QWebEngineSettings>
#include <QWebEngineView>

QWebEnginePage* QtWebPage::createWindow(WebWindowType type)
{
    QWebEnginePage* page = m_factory ? m_factory(type) : nullptr;
    if (page) {
        PrepareForAdoption(*page);
        QtDocumentOrigin::follow(page)->setOpener(this);
    }
    return page;
}

void PrepareForAdoption(QWebEnginePage& page)
{
    // The engine (Qt WebEngine 6.4, Chromium 102) gives the contents it made for window.open no
    // web preferences until something computes them: a render view the browser makes, or a
    // committed navigation. A blank pop-up the opener writes into has neither, and the first
    // paint of text in it has the renderer report the colour scheme it inferred, which the engine
    // checks against the preferences through that null pointer: the whole process ends.
    // The page's own contents, made now, compute preferences for the page's settings; the
    // settings' next apply (a zero timer, due once createWindow has returned and the engine has
    // put its contents into the page) hands them to the adopted contents.
    page.triggerAction(QWebEnginePage::Stop);
    QWebEngineSettings* settings = page.settings();
    const auto attribute = QWebEngineSettings::FullScreenSupportEnabled;
    settings->setAttribute(attribute, settings->testAttribute(attribute)); // an apply is due
}

bool QtWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (QtPrintRequests::IsPrintAddress(url))
        return false;
    // The client's own schemes are closed to pages; a program's goes through the question.
    if (!QtExternalLinks::of(profile()).navigationRequested(this, url))
        return false;
    // A form's answer is reloaded, or gone back to, only after the user's yes.
    if (QtFormResubmission* forms = QtFormResubmission::of(this); isMainFrame && forms && !forms->mayNavigate(url, type))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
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
