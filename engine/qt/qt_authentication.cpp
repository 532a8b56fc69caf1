#include "engine/qt/qt_authentication.h"

#include "engine/login_box.h"
#include "engine/qt/qt_browser_host.h"
#include "policies/login_box_text.h"

#include <QAuthenticator>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

namespace {
struct AuthenticationOutcome {
    int netError;
    int httpStatus;
};

// The engine's network errors that end a load on an authentication question, not on the network.
constexpr AuthenticationOutcome kAuthenticationOutcomes[] = {
    { -115, 407 }, // ERR_PROXY_AUTH_UNSUPPORTED: the proxy asks in a way the engine cannot answer
    { -127, 407 }, // ERR_PROXY_AUTH_REQUESTED: the proxy's question was left unanswered
    { -323, 407 }, // ERR_UNEXPECTED_PROXY_AUTH: a 407 from a server that is no proxy
    { -338, 401 }, // ERR_INVALID_AUTH_CREDENTIALS
    { -339, 401 }, // ERR_UNSUPPORTED_AUTH_SCHEME
    { -341, 401 }, // ERR_MISSING_AUTH_CREDENTIALS
    { -375, 401 }, // ERR_TOO_MANY_RETRIES: the server kept refusing the logins given
};

// One page's questions in its current load.
struct PageLogins {
    bool refused = false; // a box of this load was cancelled: the page is not asked again
};

// One question waiting for its answer, on the stack of the engine's call that asked it.
struct Question {
    int serial = 0;
    std::shared_ptr<PageLogins> page;
    QString key; // what one login answers: server or proxy, its origin, its realm
    LoginBoxRequest request;
    QPointer<QWidget> owner;
    QPointer<QtBrowserHost> host; // the browser that asked: its end cancels the question
    bool done = false;
    std::optional<LoginBoxAnswer> answer;
    QEventLoop* loop = nullptr;
};

// The questions of every page: the first has its box up, the others wait their turn in a loop
// of their own (Qt wants the answer before the engine's call returns). Main thread only.
class LoginQueue {
public:
    std::optional<LoginBoxAnswer> ask(Question& question)
    {
        if (question.page->refused || m_stopped)
            return std::nullopt;
        question.serial = ++m_serial;
        m_questions.push_back(&question);
        QEventLoop loop;
        question.loop = &loop;
        // A pop-up that asked may close while its question waits: the question goes with it.
        QMetaObject::Connection ownerGone;
        if (question.owner) {
            const int serial = question.serial;
            ownerGone = QObject::connect(question.owner, &QObject::destroyed, &loop,
                                         [this, serial] { finish(serial, std::nullopt); });
        }
        advance();
        // So does a browser that ends (the host holds its window until the question is over).
        QMetaObject::Connection hostEnds;
        if (question.host) {
            const int serial = question.serial;
            hostEnds = QObject::connect(question.host, &QtBrowserHost::endRequested, &loop,
                                        [this, serial] { finish(serial, std::nullopt); });
        }
        if (!question.done)
            loop.exec();
        QObject::disconnect(ownerGone);
        QObject::disconnect(hostEnds);
        question.loop = nullptr;
        return question.answer;
    }

    void stop()
    {
        m_stopped = true;
        dismissAll();
    }

    void dismissAll()
    {
        const std::deque<Question*> questions = m_questions;
        for (Question* question : questions) {
            question->page->refused = true;
            finish(question->serial, std::nullopt);
        }
    }

private:
    Question* find(int serial) const
    {
        const auto it = std::find_if(m_questions.begin(), m_questions.end(),
                                     [serial](const Question* q) { return q->serial == serial; });
        return it == m_questions.end() ? nullptr : *it;
    }

    // The next question's box, unless its page was turned down meanwhile or its window went.
    void advance()
    {
        while (m_shown == 0 && !m_questions.empty()) {
            Question* next = m_questions.front();
            if (next->page->refused) {
                finish(next->serial, std::nullopt);
                continue;
            }
            m_shown = next->serial;
            const int serial = next->serial;
            m_box = OpenLoginBox(next->request, next->owner,
                                 [this, serial](const std::optional<LoginBoxAnswer>& answer) { answered(serial, answer); });
            if (next->host && m_box)
                next->host->adoptDialog(m_box);
        }
    }

    void answered(int serial, const std::optional<LoginBoxAnswer>& answer)
    {
        Question* question = find(serial);
        if (m_shown == serial) {
            m_shown = 0;
            m_box = nullptr;
        }
        if (!question)
            return;
        if (!answer)
            question->page->refused = true;
        const std::shared_ptr<PageLogins> page = question->page;
        const QString key = question->key;
        finish(serial, answer);
        // The page's questions asked while the box was up take its answer: a cancel for all of
        // them, a login for those it answers.
        const std::deque<Question*> waiting = m_questions;
        for (Question* other : waiting) {
            if (other->page == page && (!answer || other->key == key))
                finish(other->serial, answer);
        }
        advance();
    }

    void finish(int serial, const std::optional<LoginBoxAnswer>& answer)
    {
        Question* question = find(serial);
        if (!question)
            return;
        m_questions.erase(std::find(m_questions.begin(), m_questions.end(), question));
        question->done = true;
        question->answer = answer;
        if (question->loop)
            question->loop->quit();
        if (m_shown == serial) {
            // Its box goes as cancelled; the box's own report then finds no question.
            m_shown = 0;
            if (QPointer<QDialog> box = m_box) {
                m_box = nullptr;
                box->reject();
            }
            advance();
        }
    }

    std::deque<Question*> m_questions;
    int m_serial = 0;
    int m_shown = 0; // the serial of the question whose box is up; 0 for none
    QPointer<QDialog> m_box;
    bool m_stopped = false;
};

LoginQueue& queue()
{
    static LoginQueue instance;
    return instance;
}

LoginBoxRequest boxRequest(const LoginAsker& asker)
{
    const LoginBoxWording wording = LoginBoxWordingFor(asker);
    return { QString::fromStdString(wording.asker), QString::fromStdString(wording.site),
             QString::fromStdString(wording.warning) };
}

void answer(const LoginAsker& asker, const QString& realm, QAuthenticator* authenticator,
            const QtAuthenticationHooks& hooks, const std::shared_ptr<PageLogins>& page)
{
    if (hooks.asked)
        hooks.asked();
    Question question;
    question.page = page;
    question.key = (asker.proxy ? QStringLiteral("proxy ") : QString()) + QString::fromStdString(LoginOrigin(asker))
        + QLatin1Char('\n') + realm;
    question.request = boxRequest(asker);
    question.owner = hooks.owner ? hooks.owner() : nullptr;
    // The engine waits for the answer inside its call: the browser may not end until the question
    // is over, and a browser on its way out asks nobody.
    QtBrowserHost* host = hooks.host;
    const QtBrowserHost::Hold hold = host ? host->hold() : QtBrowserHost::Hold();
    question.host = host;
    const std::optional<LoginBoxAnswer> typed
        = host && host->ending() ? std::optional<LoginBoxAnswer>() : queue().ask(question);
    if (!typed) {
        // A null authenticator is Qt's cancel; one left as it came would be sent as an empty login.
        *authenticator = QAuthenticator();
        return;
    }
    authenticator->setUser(typed->user);
    authenticator->setPassword(typed->password);
}
} // namespace

void AnswerAuthenticationRequests(QWebEnginePage* page, QtAuthenticationHooks hooks)
{
    auto logins = std::make_shared<PageLogins>();
    QObject::connect(page, &QWebEnginePage::loadStarted, page, [logins] { logins->refused = false; });
    QObject::connect(page, &QWebEnginePage::authenticationRequired, page,
                     [hooks, logins](const QUrl& url, QAuthenticator* authenticator) {
                         // The host as it is resolved (punycode), not as it may be made to look.
                         const LoginAsker asker { url.scheme().toStdString(),
                                                  url.host(QUrl::FullyEncoded).toStdString(), url.port(), false };
                         answer(asker, authenticator->realm(), authenticator, hooks, logins);
                     });
    QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                     [hooks, logins](const QUrl&, QAuthenticator* authenticator, const QString& proxyHost) {
                         const LoginAsker asker { std::string(), proxyHost.toStdString(), -1, true };
                         answer(asker, authenticator->realm(), authenticator, hooks, logins);
                     });
}

void DismissLoginBoxes()
{
    queue().dismissAll();
}

void StopLoginBoxes()
{
    queue().stop();
}

int AuthenticationStatusFor(int netError)
{
    for (const AuthenticationOutcome& outcome : kAuthenticationOutcomes) {
        if (outcome.netError == netError)
            return outcome.httpStatus;
    }
    return 0;
}
