#include "engine/qt/qt_authentication.h"

#include "engine/login_box.h"
#include "engine/qt/qt_browser_host.h"

#include <QAuthenticator>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>
#include <set>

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

// The questions the user turned down on the page's current document: asked again (a page's
// script can ask in a loop), they are turned down without the box until the page loads anew.
using Refused = std::set<QString>;

void answer(const LoginBoxRequest& request, QAuthenticator* authenticator, const QtAuthenticationHooks& hooks,
            Refused& refused)
{
    if (hooks.asked)
        hooks.asked();
    const QString question = (request.proxy ? QStringLiteral("proxy ") : QString()) + request.host
        + QLatin1Char('\n') + request.realm;
    std::optional<LoginBoxAnswer> typed;
    // The engine waits for the answer inside its call: the browser may not end until the box is
    // answered, and a browser on its way out asks nobody.
    QtBrowserHost* host = hooks.host;
    const QtBrowserHost::Hold hold = host ? host->hold() : QtBrowserHost::Hold();
    if (!refused.count(question) && !(host && host->ending())) {
        typed = ShowLoginBox(request, hooks.owner ? hooks.owner() : nullptr, [host = hooks.host](QWidget* box) {
            if (host)
                host->adoptDialog(box);
        });
    }
    if (!typed) {
        refused.insert(question);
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
    auto refused = std::make_shared<Refused>();
    QObject::connect(page, &QWebEnginePage::loadStarted, page, [refused] { refused->clear(); });
    QObject::connect(page, &QWebEnginePage::authenticationRequired, page,
                     [hooks, refused](const QUrl& url, QAuthenticator* authenticator) {
                         answer({ hostOf(url), authenticator->realm(), false }, authenticator, hooks, *refused);
                     });
    QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                     [hooks, refused](const QUrl&, QAuthenticator* authenticator, const QString& proxyHost) {
                         answer({ proxyHost, authenticator->realm(), true }, authenticator, hooks, *refused);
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
