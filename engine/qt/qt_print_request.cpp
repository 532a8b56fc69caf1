#include "engine/qt/qt_print_request.h"

#include <QBuffer>
#include <QPointer>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {
constexpr char kScheme[] = "quelmarsaas-print";

// Runs in the page's own world before its scripts: a function the page may replace, as it may the
// engine's own. The request waits for the answer (a synchronous request); a failed one returns too.
QString printScript(const QString& key)
{
    return QStringLiteral("(() => {"
                          "  const address = '%1://page/%2';"
                          "  window.print = function print() {"
                          "    const request = new XMLHttpRequest();"
                          "    try { request.open('GET', address, false); request.send(); } catch (e) {}"
                          "  };"
                          "})();")
        .arg(QLatin1String(kScheme), key);
}
} // namespace

void QtPrintRequests::RegisterScheme()
{
    if (QWebEngineUrlScheme::schemeByName(kScheme).name() == kScheme)
        return;
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Asked from http and https pages alike, whatever their content security policy says.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled
                    | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QtPrintRequests::QtPrintRequests(QWebEngineProfile* profile)
    : QWebEngineUrlSchemeHandler(profile)
{
    profile->installUrlSchemeHandler(kScheme, this);
}

QString QtPrintRequests::addPage(QWebEnginePage* page, PrintRequest request)
{
    const QString key = QUuid::createUuid().toString(QUuid::Id128);
    m_pages[key] = std::move(request);
    QWebEngineScript script;
    script.setName(QStringLiteral("quelmarsaas-print"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(printScript(key));
    page->scripts().insert(script);
    return key;
}

void QtPrintRequests::removePage(const QString& key)
{
    m_pages.erase(key);
}

void QtPrintRequests::requestStarted(QWebEngineUrlRequestJob* job)
{
    const auto found = m_pages.find(job->requestUrl().path().mid(1));
    if (found == m_pages.end()) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The flow runs its dialog from the event loop, not inside the engine's request; the answer
    // goes once it is done, unless the page gave up its request meanwhile.
    const QPointer<QWebEngineUrlRequestJob> waiting(job);
    const PrintRequest request = found->second;
    QMetaObject::invokeMethod(
        this,
        [waiting, request] {
            request([waiting] {
                if (!waiting)
                    return;
                auto* empty = new QBuffer(waiting);
                empty->open(QIODevice::ReadOnly);
                waiting->reply(QByteArrayLiteral("text/plain"), empty);
            });
        },
        Qt::QueuedConnection);
}
