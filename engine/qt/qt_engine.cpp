#include "engine/qt/qt_engine.h"

#include "engine/qt/qt_chromium.h"
#include "engine/qt/qt_runtime.h"
#include "engine/runtime_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QWindow>
#include <QWebEngineProfile>

#include <algorithm>
#include <cstring>

namespace {
// Qt WebEngine reads the switches that follow this marker on the application's command line.
constexpr const char* kEngineArgumentsMarker = "--webEngineArgs";
// The profile's storage name; its folders are the runtime settings' "User Data" and "cache".
constexpr const char* kProfileName = "quelmarsaas";
constexpr const char* kUserAgentSwitch = "--user-agent=";
// Which GL the X11 platform plugin sets up for the application ("none": no GL at all).
constexpr const char* kGlIntegrationVariable = "QT_XCB_GL_INTEGRATION";
} // namespace

QtEngine& QtEngine::instance()
{
    static QtEngine engine;
    return engine;
}

std::unique_ptr<ChromiumBackend> QtEngine::createChromium(TChromium& owner)
{
    return std::make_unique<QtChromiumBackend>(*this, owner);
}

std::unique_ptr<RuntimeBackend> QtEngine::createRuntime()
{
    return std::make_unique<QtRuntimeBackend>(*this);
}

void QtEngine::prepareApplication(const TCefRuntimeSettings& settings)
{
    // Qt WebEngine shares its GL contexts with the widgets; this must be set before QApplication.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Qt would keep compiled shaders in the user's cache folder; the client keeps what it writes
    // in its own folders, and with GPU rendering off the cache gains next to nothing.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    // Chromium composites the pages in software (the layer's switches turn its GPU use off), so
    // the views show finished images: Qt Quick's software renderer blits them, where its OpenGL
    // one would start software GL in this process, compile shaders with LLVM on every first start
    // and hold some 60 MiB more.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Nothing in this process draws with GL then, yet the application would still make the GL
    // context Qt WebEngine shares, loading software GL and LLVM (some 25 ms before the window
    // shows, and 50 MiB). Without the window system's GL integration it makes none. The setting
    // is taken back once the application exists (startContext), so the programs the client opens
    // do not inherit it; one the user made is left alone.
    if (!qEnvironmentVariableIsSet(kGlIntegrationVariable)) {
        qputenv(kGlIntegrationVariable, "none");
        m_glIntegrationTurnedOff = true;
    }
    // Where GL is still made (a GL integration the user chose), software GL would keep its shader
    // cache in the user's cache folder; the engine's own cache folder holds it instead.
    if (!qEnvironmentVariableIsSet("MESA_SHADER_CACHE_DIR") && !settings.cache_path.isEmpty()) {
        // Mesa makes only the last folder of the path itself.
        QDir().mkpath(settings.cache_path);
        qputenv("MESA_SHADER_CACHE_DIR", QFile::encodeName(settings.cache_path + QStringLiteral("/mesa_shader_cache")));
    }
}

QStringList QtEngine::applicationArguments(const TCefRuntimeSettings& settings, const QStringList& switches) const
{
    // Plain switches on the command line do not reach Chromium through Qt; the ones after the
    // marker do. The marker and a subprocess's type are the layer's own and never passed on.
    QStringList arguments { QLatin1String(kEngineArgumentsMarker) };
    for (const QString& value : switches) {
        if (value.compare(QLatin1String(kEngineArgumentsMarker), Qt::CaseInsensitive) == 0
            || value.startsWith(QLatin1String("--type=")))
            continue;
        arguments.append(value);
    }
    if (!settings.locale.isEmpty())
        arguments.append(QStringLiteral("--lang=") + settings.locale);
    if (settings.no_sandbox)
        arguments.append(QStringLiteral("--no-sandbox"));
    if (settings.log_severity == LOGSEVERITY_DISABLE)
        arguments.append(QStringLiteral("--disable-logging"));
    if (settings.single_process)
        arguments.append(QStringLiteral("--single-process"));
    return arguments;
}

namespace {
// If no window shows within this time, the context starts without waiting any longer.
constexpr int kContextStartFallbackMs = 500;

// Main thread only. Calls back once, after the first exposed window's paint: a window's first
// expose is painted and flushed while it is handled, and the queued call runs after that.
class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(std::function<void()> painted)
        : m_painted(std::move(painted))
    {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(kContextStartFallbackMs, this, [this] { fire(); });
    }

protected:
    // ^QObject
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed())
                QMetaObject::invokeMethod(this, [this] { fire(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void fire()
    {
        if (!m_painted)
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        // The call may delete this watcher.
        const std::function<void()> painted = std::move(m_painted);
        m_painted = nullptr;
        painted();
    }

    std::function<void()> m_painted;
};
} // namespace

void QtEngine::startContext(const TCefRuntimeSettings& settings, const QStringList& switches)
{
    if (m_glIntegrationTurnedOff) {
        qunsetenv(kGlIntegrationVariable);
        m_glIntegrationTurnedOff = false;
    }
    m_settings = settings;
    m_switches = switches;
    m_contextPending = true;
    // Without an application there is no window to wait for.
    if (!QCoreApplication::instance()) {
        createContext();
        return;
    }
    m_contextStarter = std::make_unique<FirstPaintWatcher>([this] { createContext(); });
}

void QtEngine::whenContextStarted(QObject* context, std::function<void()> work)
{
    if (m_profile) {
        work();
        return;
    }
    if (m_contextPending)
        m_contextWaiters.emplace_back(context, std::move(work));
}

void QtEngine::createContext()
{
    if (!m_contextPending)
        return;
    m_contextPending = false;
    // Deleted from the loop: this may run inside the watcher's own call.
    if (m_contextStarter)
        m_contextStarter.release()->deleteLater();
    const TCefRuntimeSettings& settings = m_settings;
    const QStringList& switches = m_switches;
    if (settings.log_severity == LOGSEVERITY_DISABLE) {
        // Qt's own report of the engine's start belongs to the engine's log, which is off.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    }
    // The first profile creates Qt WebEngine's context, which reads the command line and the
    // environment set by the runtime backend just before.
    // Qt lays out a named profile under the user's data folder before its paths can be set; with
    // that folder pointed into the profile's own for the moment, nothing lands outside the
    // client's folders.
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(settings.user_data_path));
    m_profile = new QWebEngineProfile(QLatin1String(kProfileName));
    if (hadDataHome)
        qputenv("XDG_DATA_HOME", dataHome);
    else
        qunsetenv("XDG_DATA_HOME");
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
    const auto waiters = std::move(m_contextWaiters);
    m_contextWaiters.clear();
    for (const auto& [context, work] : waiters) {
        if (context)
            work();
    }
}

void QtEngine::stopContext()
{
    // A context that never started has nothing to stop, and what waited for it is dropped.
    m_contextPending = false;
    m_contextStarter.reset();
    m_contextWaiters.clear();
    // Pages go before the profile they belong to; Qt warns and may crash otherwise.
    const std::vector<QtChromiumBackend*> components = m_components;
    for (QtChromiumBackend* component : components)
        component->releaseEngineObjects();
    delete m_profile;
    m_profile = nullptr;
}

void QtEngine::addComponent(QtChromiumBackend* component)
{
    m_components.push_back(component);
}

void QtEngine::removeComponent(QtChromiumBackend* component)
{
    m_components.erase(std::remove(m_components.begin(), m_components.end(), component), m_components.end());
}
