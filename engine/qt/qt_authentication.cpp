#include "engine/qt/qt_authentication.h"

#include "engine/login_box.h"
#include "engine/qt/qt_browser_host.h"
#include "policies/login_box_text.h"
#include "policies/remembered_logins.h"

#include <QAuthenticator>
#include <QDialog>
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

// One question whose box is up or waits its turn. The engine has had its answer already.
struct Question {
    int serial = 0;
    std::shared_ptr<PageLogins> page;
    QString key; // what one login answers: server or proxy, its origin, its realm
    QUrl address; // the address the engine was loading when it asked
    LoginBoxRequest request;
    QPointer<QWidget> owner;
    QPointer<QtBrowserHost> host; // the browser that asked: its end takes the question away
    QPointer<QWebEnginePage> webPage;
    QMetaObject::Connection ownerGone;
    QMetaObject::Connection hostEnds;
};

// The login box never keeps the engine waiting: Qt 6.4 wants the answer before its call returns,
// and while a loop of ours runs inside that call the engine runs none of its work (every page and
// every pop-up's close wait). So the engine is told "no login" at once, and the user's login, once
// typed, is remembered and the page's load tried again, where the question is answered at once.
//
// The questions of every page: the first has its box up, the others wait their turn; one box for
// a page and what it asks. Main thread only.
class LoginQueue {
public:
    void ask(std::unique_ptr<Question> question)
    {
        if (question->page->refused || m_stopped)
            return;
        // The page asked this already: the box up or waiting answers both.
        for (const auto& waiting : m_questions) {
            if (waiting->page == question->page && waiting->key == question->key)
                return;
        }
        question->serial = ++m_serial;
        const int serial = question->serial;
        // A pop-up that asked may close while its question waits: the question goes with it.
        if (question->owner)
            question->ownerGone = QObject::connect(question->owner, &QObject::destroyed, [this, serial] { drop(serial); });
        if (question->host)
            question->hostEnds = QObject::connect(question->host, &QtBrowserHost::endRequested,
                                                  [this, serial] { drop(serial); });
        m_questions.push_back(std::move(question));
        advance();
    }

    // The login the user gave for key, or nothing; the engine's next question for key from an
    // address takes it.
    std::optional<RememberedLogin> remembered(const QString& key, const QUrl& address)
    {
        return m_logins.answer(key.toStdString(), address.toString(QUrl::FullyEncoded).toStdString());
    }

    void stop()
    {
        m_stopped = true;
        dismissAll();
        m_logins.forgetAll();
    }

    void dismissAll()
    {
        while (!m_questions.empty()) {
            m_questions.front()->page->refused = true;
            drop(m_questions.front()->serial);
        }
    }

private:
    using Questions = std::deque<std::unique_ptr<Question>>;

    Questions::iterator find(int serial)
    {
        return std::find_if(m_questions.begin(), m_questions.end(),
                            [serial](const std::unique_ptr<Question>& q) { return q->serial == serial; });
    }

    // The next question's box, unless its page was turned down meanwhile or its window went.
    void advance()
    {
        while (m_shown == 0 && !m_questions.empty()) {
            Question& next = *m_questions.front();
            if (next.page->refused) {
                drop(next.serial);
                continue;
            }
            m_shown = next.serial;
            const int serial = next.serial;
            m_box = OpenLoginBox(next.request, next.owner,
                                 [this, serial](const std::optional<LoginBoxAnswer>& answer) { answered(serial, answer); });
            if (next.host && m_box)
                next.host->adoptDialog(m_box);
        }
    }

    void answered(int serial, const std::optional<LoginBoxAnswer>& answer)
    {
        if (m_shown == serial) {
            m_shown = 0;
            m_box = nullptr;
        }
        const auto it = find(serial);
        if (it == m_questions.end())
            return;
        const std::shared_ptr<PageLogins> page = (*it)->page;
        const QString key = (*it)->key;
        if (!answer) {
            // Cancelled: the page shows the server's own answer and is not asked again this load.
            page->refused = true;
            for (auto other = m_questions.begin(); other != m_questions.end();)
                other = (*other)->page == page ? take(other) : std::next(other);
        } else {
            m_logins.remember(key.toStdString(), { answer->user.toStdString(), answer->password.toStdString() });
            // Every page waiting on the same question has its answer now.
            for (auto other = m_questions.begin(); other != m_questions.end();) {
                if ((*other)->key != key) {
                    ++other;
                    continue;
                }
                const Question done = **other;
                other = take(other);
                tryAgain(done);
            }
        }
        advance();
    }

    // The load that asked, tried again, when the page still shows its answer; a page's own
    // request (a fetch, an image) is the page's to make again, and finds the login then.
    static void tryAgain(const Question& question)
    {
        QWebEnginePage* page = question.webPage;
        if (!page || (question.host && question.host->ending()))
            return;
        if (page->url().adjusted(QUrl::RemoveFragment) == question.address.adjusted(QUrl::RemoveFragment))
            page->triggerAction(QWebEnginePage::Reload);
    }

    // Takes a question out of the queue: its box, if up, goes as cancelled.
    Questions::iterator take(Questions::iterator it)
    {
        Question* question = it->get();
        QObject::disconnect(question->ownerGone);
        QObject::disconnect(question->hostEnds);
        const bool shown = m_shown == question->serial;
        const auto next = m_questions.erase(it);
        if (shown) {
            // The box's own report then finds no question.
            m_shown = 0;
            if (QPointer<QDialog> box = m_box) {
                m_box = nullptr;
                box->reject();
            }
        }
        return next;
    }

    void drop(int serial)
    {
        const auto it = find(serial);
        if (it == m_questions.end())
            return;
        take(it);
        advance();
    }

    Questions m_questions;
    int m_serial = 0;
    int m_shown = 0; // the serial of the question whose box is up; 0 for none
    QPointer<QDialog> m_box;
    bool m_stopped = false;
    RememberedLogins m_logins;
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

void answer(QWebEnginePage* page, const QUrl& address, const LoginAsker& asker, QAuthenticator* authenticator,
            const QtAuthenticationHooks& hooks, const std::shared_ptr<PageLogins>& logins)
{
    if (hooks.asked)
        hooks.asked();
    const QString key = (asker.proxy ? QStringLiteral("proxy ") : QString()) + QString::fromStdString(LoginOrigin(asker))
        + QLatin1Char('\n') + authenticator->realm();
    if (const std::optional<RememberedLogin> login = queue().remembered(key, address)) {
        authenticator->setUser(QString::fromStdString(login->user));
        authenticator->setPassword(QString::fromStdString(login->password));
        return;
    }
    // No login yet: the engine hears "none" now (a null authenticator is Qt's cancel; one left as
    // it came would be sent as an empty login), and the box asks the user.
    *authenticator = QAuthenticator();
    QtBrowserHost* host = hooks.host;
    if (host && host->ending())
        return;
    auto question = std::make_unique<Question>();
    question->page = logins;
    question->key = key;
    question->address = address;
    question->request = boxRequest(asker);
    question->owner = hooks.owner ? hooks.owner() : nullptr;
    question->host = host;
    question->webPage = page;
    queue().ask(std::move(question));
}
} // namespace

void AnswerAuthenticationRequests(QWebEnginePage* page, QtAuthenticationHooks hooks)
{
    auto logins = std::make_shared<PageLogins>();
    QObject::connect(page, &QWebEnginePage::loadStarted, page, [logins] { logins->refused = false; });
    QObject::connect(page, &QWebEnginePage::authenticationRequired, page,
                     [page, hooks, logins](const QUrl& url, QAuthenticator* authenticator) {
                         // The host as it is resolved (punycode), not as it may be made to look.
                         const LoginAsker asker { url.scheme().toStdString(),
                                                  url.host(QUrl::FullyEncoded).toStdString(), url.port(), false };
                         answer(page, url, asker, authenticator, hooks, logins);
                     });
    QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                     [page, hooks, logins](const QUrl& url, QAuthenticator* authenticator, const QString& proxyHost) {
                         const LoginAsker asker { std::string(), proxyHost.toStdString(), -1, true };
                         answer(page, url, asker, authenticator, hooks, logins);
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
