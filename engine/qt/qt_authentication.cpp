#include "engine/qt/qt_authentication.h"

#include "engine/login_box.h"

#include <QAuthenticator>
#include <QUrl>
#include <QWebEnginePage>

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

// Who asks, as the user knows it: the host, with its port when the address names one.
QString hostOf(const QUrl& url)
{
    return url.port() == -1 ? url.host() : url.host() + QLatin1Char(':') + QString::number(url.port());
}

void answer(const LoginBoxRequest& request, QAuthenticator* authenticator, const QtAuthenticationHooks& hooks)
{
    if (hooks.asked)
        hooks.asked();
    const std::optional<LoginBoxAnswer> typed = ShowLoginBox(request, hooks.owner ? hooks.owner() : nullptr);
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
    QObject::connect(page, &QWebEnginePage::authenticationRequired, page,
                     [hooks](const QUrl& url, QAuthenticator* authenticator) {
                         answer({ hostOf(url), authenticator->realm(), false }, authenticator, hooks);
                     });
    QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                     [hooks](const QUrl&, QAuthenticator* authenticator, const QString& proxyHost) {
                         answer({ proxyHost, authenticator->realm(), true }, authenticator, hooks);
                     });
}

int AuthenticationStatusFor(int netError)
{
    for (const AuthenticationOutcome& outcome : kAuthenticationOutcomes) {
        if (outcome.netError == netError)
            return outcome.httpStatus;
    }
    return 0;
}
