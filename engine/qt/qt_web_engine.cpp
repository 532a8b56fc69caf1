#include "engine/qt/qt_web_engine.h"

#include "engine/message_box.h"
#include "engine/qt/qt_chromium.h"
#include "engine/qt/qt_cups_printer.h"
#include "engine/qt/qt_notifications.h"
#include "engine/qt/qt_downloads.h"
#include "engine/qt/qt_print_request.h"
#include "engine/startup_marks.h"
#include "engine_interface.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <algorithm>
#include <cstring>

namespace {
// The profile's storage name; its folders are the runtime settings' "User Data" and "cache".
constexpr const char* kProfileName = "quelmarsaas";
constexpr const char* kUserAgentSwitch = "--user-agent=";
} // namespace

// The module's one export, looked up by name (kEngineModuleEntry) when the client loads it.
extern "C" __attribute__((visibility("default"))) QtEngineModule* QuelmarsaasEngineModule(const char* clientInterface)
{
    if (!clientInterface || std::strcmp(clientInterface, QUELMARSAAS_ENGINE_INTERFACE) != 0)
        return nullptr;
    return &QtWebEngine::instance();
}

QtWebEngine& QtWebEngine::instance()
{
    static QtWebEngine engine;
    return engine;
}

QString QtWebEngine::engineVersion() const
{
    return QString::fromLatin1(qWebEngineVersion());
}

std::unique_ptr<ChromiumBackend> QtWebEngine::createChromium(TChromium& owner)
{
    return std::make_unique<QtChromiumBackend>(*this, owner);
}

void QtWebEngine::startContext(const TCefRuntimeSettings& settings, const QStringList& switches)
{
    if (m_profile)
        return;
    m_settings = settings;
    // Chromium composites the pages in software (the layer's switches turn its GPU use off), so
    // the views show finished images: Qt Quick's software renderer blits them, where its OpenGL
    // one would start software GL in this process, compile shaders with LLVM on every first start
    // and hold some 60 MiB more. Set before the first view makes its Qt Quick window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (settings.log_severity == LOGSEVERITY_DISABLE) {
        // Qt's own report of the engine's start belongs to the engine's log, which is off.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    }
    // The first profile creates Qt WebEngine's context, which reads the command line and the
    // environment the engine set before the process's first thread (QtEngine::prepareEnvironment).
    // Qt lays out a named profile (its first preferences) in the application's data folder, the
    // user's data folder with the organization and application names below it, before its paths
    // can be set. For that moment the organization's name leads from the user's data folder into
    // the profile's own, so nothing lands outside the client's folders; pointing the user's data
    // folder there instead would change the environment, which the engine's threads read.
    QtPrintRequests::RegisterScheme();
    const QString organization = QCoreApplication::organizationName();
    const QString userDataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!userDataFolder.isEmpty())
        QCoreApplication::setOrganizationName(QDir(userDataFolder).relativeFilePath(settings.user_data_path));
    m_profile = new QWebEngineProfile(QLatin1String(kProfileName));
    QCoreApplication::setOrganizationName(organization);
    StartupMark("engine profile made");
    m_printRequests = new QtPrintRequests(m_profile);
    m_downloads = new QtDownloads(m_profile);
    m_notifications = new QtNotifications(m_profile, [this](const QUrl& origin, const QString& title, const QString& body) {
        for (QtChromiumBackend* component : m_components) {
            if (component->raiseUnshownNotification(origin, title, body))
                return;
        }
    });
    m_profile->setPersistentStoragePath(settings.user_data_path);
    m_profile->setCachePath(settings.cache_path);
    m_profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    m_profile->setPersistentCookiesPolicy(settings.persist_session_cookies
                                              ? QWebEngineProfile::ForcePersistentCookies
                                              : QWebEngineProfile::AllowPersistentCookies);
    const QString languages = settings.accept_language_list.isEmpty() ? settings.locale : settings.accept_language_list;
    if (!languages.isEmpty())
        m_profile->setHttpAcceptLanguage(languages);
    // The profile states its user agent on every request and so hides Chromium's own switch for
    // it; a --user-agent on the command line is therefore taken over by the profile.
    QString userAgent = settings.user_agent;
    for (const QString& value : switches) {
        if (value.startsWith(QLatin1String(kUserAgentSwitch)))
            userAgent = value.mid(int(std::strlen(kUserAgentSwitch)));
    }
    if (!userAgent.isEmpty())
        m_profile->setHttpUserAgent(userAgent);
}

void QtWebEngine::stopContext()
{
    // A print the user accepted is with CUPS before the process ends, or the user is told it is
    // not; the window has gone out of sight already.
    for (const QString& problem : FinishCupsHandOvers())
        ShowMessageBox(OneButtonBox(QStringLiteral("打印"), QStringLiteral("打印失败: %1").arg(problem),
                                    MessageBoxRequest::Icon::Warning, QStringLiteral("确定")));
    // Pages go before the profile they belong to; Qt warns and may crash otherwise.
    const std::vector<QtChromiumBackend*> components = m_components;
    for (QtChromiumBackend* component : components)
        component->releaseEngineObjects();
    // Notifications the desktop still shows belong to pages that are gone: they go too, while the
    // profile they came from is still there.
    delete m_notifications;
    m_notifications = nullptr;
    delete m_profile;
    m_profile = nullptr;
    m_printRequests = nullptr;
    m_downloads = nullptr;
}

void QtWebEngine::addComponent(QtChromiumBackend* component)
{
    m_components.push_back(component);
}

void QtWebEngine::removeComponent(QtChromiumBackend* component)
{
    m_components.erase(std::remove(m_components.begin(), m_components.end(), component), m_components.end());
}
