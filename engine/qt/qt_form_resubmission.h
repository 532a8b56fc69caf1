// A form is sent once: a browser's page that answered a form's POST is loaded again (any reload,
// back or forward onto it, the client's own reloads) only after the user's "继续" in the question
// "确认重新提交表单"; "取消" leaves the page as it is. Qt WebEngine reloads such a page, and sends
// the form again, without asking.
#pragma once

#include "policies/form_resubmission.h"

#include <QObject>
#include <QPointer>
#include <QWebEnginePage>

class QMessageBox;
class QWebEngineUrlRequestInfo;

// One page's answers and its question. A child of its page; ends with it. The question is a heap
// box behind a QPointer, adopted by the page's browser host, so it goes (as 取消) when the host
// ends. Main thread only.
class QtFormResubmission : public QObject {
    Q_OBJECT
public:
    // Follows the page's main-frame requests and loads from now on.
    static void follow(QWebEnginePage* page);
    static QtFormResubmission* of(const QWebEnginePage* page);

    // The page's request hook saw the request.
    void noteRequest(const QWebEngineUrlRequestInfo& info);
    // Whether the engine may start the main-frame navigation now; when not, the question is up.
    bool mayNavigate(const QUrl& url, QWebEnginePage::NavigationType type);
    // The document shown answered a form's POST: the client's own reload goes through the question.
    bool showsFormAnswer() const;

private:
    explicit QtFormResubmission(QWebEnginePage* page);
    void ask(int targetIndex, bool reload);
    void goAgain(int targetIndex, bool reload);

    QWebEnginePage* m_page;
    FormAnswers m_answers;
    bool m_loading = false; // a main-frame load is under way
    int m_shownIndex = -1; // the history entry whose document the latest load ended on
    bool m_agreed = false; // the user said 继续: the next reload or history step goes
    QPointer<QMessageBox> m_question;
};
