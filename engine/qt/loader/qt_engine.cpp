#include "engine/qt/loader/qt_engine.h"

#include "engine/message_box.h"
#include "engine/process_environment.h"
#include "engine/qt/loader/qt_engine_module.h"
#include "engine/qt/loader/qt_runtime.h"
#include "engine/startup_marks.h"
#include "engine/tcefwindowparent.h"
#include "engine/tchromium.h"
#include "engine_interface.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace {
// Qt WebEngine reads the switches that follow this marker on the application's command line.
constexpr const char* kEngineArgumentsMarker = "--webEngineArgs";
// Which GL each platform plugin sets up for the application. X11: "none" is no GL at all.
// Wayland: the client buffer integration, whose only one here is EGL's; a name that is none of
// them leaves the windows on shared memory and loads no GL.
struct GlIntegrationVariable {
    const char* name;
    const char* off;
};
constexpr GlIntegrationVariable kGlIntegrationVariables[] = {
    { "QT_XCB_GL_INTEGRATION", "none" },
    { "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none" },
};
// The Wayland plugin says, twice, that it found no integration of the name chosen above.
constexpr const char* kWaylandCategory = "qt.qpa.wayland";
constexpr const char* kWaylandNoIntegration[] = { "Failed to load client buffer integration: \"none\"",
                                                  "Available client buffer integrations:" };
QtMessageHandler g_previousMessageHandler = nullptr;

// Drops the Wayland plugin's report of the integration turned off on purpose; passes on the rest.
void quietAboutGlTurnedOff(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && context.category && std::strcmp(context.category, kWaylandCategory) == 0) {
        for (const char* expected : kWaylandNoIntegration) {
            if (message.startsWith(QLatin1String(expected)))
                return;
        }
    }
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}
// Keeps the engine from starting its zygote for unsandboxed helpers (see applicationArguments).
constexpr char kNoUnsandboxedZygoteSwitch[] = "--no-unsandboxed-zygote";
// If no window shows within this time, the engine starts without waiting any longer.
constexpr int kEngineStartFallbackMs = 500;

// Main thread only. Calls back once, after the first exposed window's paint: a window's first
// expose is painted and flushed while it is handled, and the queued call runs after that.
class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(std::function<void()> painted)
        : m_painted(std::move(painted))
    {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(kEngineStartFallbackMs, this, [this] {
            m_fallback = true;
            fire();
        });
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
        StartupMark(m_fallback ? "no window painted in time" : "window painted");
        QCoreApplication::instance()->removeEventFilter(this);
        // The call may delete this watcher.
        const std::function<void()> painted = std::move(m_painted);
        m_painted = nullptr;
        painted();
    }

    std::function<void()> m_painted;
    bool m_fallback = false;
};

} // namespace

// Any thread.
QtEngine::OpenedModule QtEngine::openModule(const QByteArray& path)
{
    // Loaded like the client's own library (bound at load, as it is linked with -z now); its
    // symbols stay its own.
    OpenedModule opened;
    opened.library = dlopen(path.constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!opened.library)
        opened.error = QString::fromLocal8Bit(dlerror());
    return opened;
}

namespace {
// The module's engine; null with the problem when the module could not be opened or is not the
// one this client expects.
QtEngineModule* LoadEngineModule(const QtEngine::OpenedModule& opened, QString& problem)
{
    const QString path = EngineModulePath();
    void* library = opened.library;
    if (!library) {
        problem = QStringLiteral("The browser engine cannot be loaded: %1").arg(opened.error);
        return nullptr;
    }
    const auto entry = reinterpret_cast<QtEngineModuleEntry>(dlsym(library, kEngineModuleEntry));
    if (!entry) {
        problem = QStringLiteral("The browser engine cannot be loaded: %1 is not this program's engine.").arg(path);
        return nullptr;
    }
    QtEngineModule* module = entry(QUELMARSAAS_ENGINE_INTERFACE);
    if (!module) {
        problem = QStringLiteral("The browser engine cannot be loaded: %1 is from another build of this program "
                                 "(was it updated just now?). Start the program again.")
                      .arg(path);
        return nullptr;
    }
    // The version the dynamic linker found may differ from the one the start checked by its file.
    problem = EngineVersionProblem(module->engineVersion());
    return problem.isEmpty() ? module : nullptr;
}
} // namespace

QString EngineModulePath()
{
    // Looked up once: dladdr takes the dynamic linker's lock, which the module's load holds.
    static const QString path = [] {
        Dl_info own {};
        if (!dladdr(reinterpret_cast<void*>(&EngineModulePath), &own) || !own.dli_fname)
            return QString();
        return QFileInfo(QFile::decodeName(own.dli_fname)).absolutePath() + QLatin1Char('/')
            + QLatin1String(kEngineModuleFile);
    }();
    return path;
}

QtEngine& QtEngine::instance()
{
    static QtEngine engine;
    return engine;
}

std::unique_ptr<ChromiumBackend> QtEngine::createChromium(TChromium& owner)
{
    if (m_started)
        return m_module->createChromium(owner);
    m_waitingComponents.push_back(WaitingComponent { &owner, std::nullopt });
    return nullptr;
}

QtEngine::WaitingComponent* QtEngine::waitingComponent(const TChromium& owner)
{
    const auto it = std::find_if(m_waitingComponents.begin(), m_waitingComponents.end(),
                                 [&owner](const WaitingComponent& waiting) { return waiting.owner == &owner; });
    return it == m_waitingComponents.end() ? nullptr : &*it;
}

bool QtEngine::requestBrowser(TChromium& owner, TCEFWindowParent* host, const QString& address,
                              const QVariantMap& preferences)
{
    WaitingComponent* waiting = waitingComponent(owner);
    if (!waiting || !m_startPending || !host || waiting->request)
        return false;
    waiting->request = WaitingComponent::BrowserRequest { host, address, preferences };
    return true;
}

bool QtEngine::cancelBrowserRequest(TChromium& owner)
{
    WaitingComponent* waiting = waitingComponent(owner);
    if (!waiting || !waiting->request)
        return false;
    waiting->request.reset();
    cancelStart();
    return true;
}

void QtEngine::componentGone(TChromium& owner)
{
    m_waitingComponents.erase(std::remove_if(m_waitingComponents.begin(), m_waitingComponents.end(),
                                             [&owner](const WaitingComponent& waiting) { return waiting.owner == &owner; }),
                              m_waitingComponents.end());
}

std::unique_ptr<RuntimeBackend> QtEngine::createRuntime()
{
    return std::make_unique<QtRuntimeBackend>(*this);
}

void QtEngine::prepareApplication(const TCefRuntimeSettings& settings)
{
    prepareEnvironment(settings);
    // Qt WebEngine shares its GL contexts with the widgets; this must be set before QApplication.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Qt would keep compiled shaders in the user's cache folder; the client keeps what it writes
    // in its own folders, and with GPU rendering off the cache gains next to nothing.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
}

void QtEngine::prepareEnvironment(const TCefRuntimeSettings& settings)
{
    if (m_environmentPrepared)
        return;
    m_environmentPrepared = true;
    // Chromium composites the pages in software and the views show them with Qt Quick's software
    // renderer (the engine module chooses it), so nothing in this process draws with GL. The X11
    // plugin would still set up its GL integration, loading software GL and LLVM (some 25 ms
    // before the window shows, and 50 MiB); one the user chose is left alone. The setting stays
    // for the run: the programs the client opens get the environment it started with
    // (StartEnvironment), and the engine's helpers load no window system's plugin.
    // On Wayland the plugin's EGL buffers would load the same (measured: about 80 MiB more).
    bool turnedOff = false;
    for (const GlIntegrationVariable& variable : kGlIntegrationVariables) {
        if (!qEnvironmentVariableIsSet(variable.name)) {
            SetProcessVariable(variable.name, variable.off);
            turnedOff = true;
        }
    }
    if (turnedOff && !g_previousMessageHandler)
        g_previousMessageHandler = qInstallMessageHandler(quietAboutGlTurnedOff);
    // Where GL is still made (a GL integration the user chose), software GL would keep its shader
    // cache in the user's cache folder; the engine's own cache folder holds it instead.
    if (!qEnvironmentVariableIsSet("MESA_SHADER_CACHE_DIR") && !settings.cache_path.isEmpty()) {
        // Mesa makes only the last folder of the path itself.
        QDir().mkpath(settings.cache_path);
        SetProcessVariable("MESA_SHADER_CACHE_DIR",
                           QFile::encodeName(settings.cache_path + QStringLiteral("/mesa_shader_cache")).toStdString());
    }
    SetEngineEnvironment(settings);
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
    // Chromium starts a second zygote for helpers that run outside the sandbox; the first load
    // needs none of them (the renderers come from the first zygote), and the few that come later
    // are started on their own when asked for. It held some 8 MiB of its own.
    arguments.append(QLatin1String(kNoUnsandboxedZygoteSwitch));
    return arguments;
}

void QtEngine::startContext(const TCefRuntimeSettings& settings, const QStringList& switches)
{
    m_settings = settings;
    m_switches = switches;
    m_startPending = true;
    // Without an application there is no window to wait for.
    if (!QCoreApplication::instance()) {
        startEngine();
        return;
    }
    m_startTrigger = std::make_unique<FirstPaintWatcher>([this] { startEngine(); });
    beginModuleLoad();
}

void QtEngine::applicationMade()
{
    beginModuleLoad();
}

void QtEngine::beginModuleLoad()
{
    if (m_module || m_opening.valid())
        return;
    // Mapping Qt WebEngine's libraries and binding their symbols is most of the module's load and
    // needs nothing of the main thread: it runs beside the runtime's checks and the window's
    // making and first paint. Its result is taken only once the checks have passed (startEngine).
    // The load holds the dynamic linker's lock (and its TLS lock) throughout, so whatever the main
    // thread would ask of the linker before the paint is asked first: the module's path, and a
    // thread's start. The window's first accessible text brings up Qt's accessibility bridge,
    // whose D-Bus connection starts a thread: brought up here, it is under way before the load
    // begins. The application exists, so the libraries see it from their first moment, as they
    // would when loaded after the window.
    const QByteArray path = QFile::encodeName(EngineModulePath());
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QAccessible::isActive();
    m_opening = std::async(std::launch::async, &QtEngine::openModule, path);
}

void QtEngine::startEngine()
{
    if (!m_startPending)
        return;
    m_startPending = false;
    // Deleted from the loop: this may run inside the watcher's own call.
    if (m_startTrigger)
        m_startTrigger.release()->deleteLater();
    StartupMark("engine start");
    QString problem;
    if (!m_module) {
        const QByteArray path = QFile::encodeName(EngineModulePath());
        m_module = LoadEngineModule(m_opening.valid() ? m_opening.get() : openModule(path), problem);
    }
    if (!m_module) {
        failStart(problem);
        return;
    }
    StartupMark("engine module loaded");
    m_module->startContext(m_settings, m_switches);
    StartupMark("engine context started");
    m_started = true;
    // Each waiting component gets its engine side; the browsers asked for are made now. Making one
    // may end another component, which then leaves the list.
    while (!m_waitingComponents.empty()) {
        WaitingComponent waiting = std::move(m_waitingComponents.front());
        m_waitingComponents.erase(m_waitingComponents.begin());
        std::unique_ptr<ChromiumBackend> backend = m_module->createChromium(*waiting.owner);
        ChromiumBackend* side = backend.get();
        waiting.owner->AttachBackend(std::move(backend));
        // A host that went meanwhile has no browser to show.
        if (side && waiting.request && waiting.request->host)
            side->createBrowser(waiting.request->host, waiting.request->address, waiting.request->preferences);
    }
    StartupMark("browsers made");
}

void QtEngine::failStart(const QString& problem)
{
    qWarning("%s", qPrintable(problem));
    // The start fails as one whose checks failed before any window: the windows go, the error box
    // stands alone, and the process ends.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        window->hide();
    ShowStartErrorBox(problem);
    QCoreApplication::exit(1);
}

void QtEngine::cancelStart()
{
    m_startPending = false;
    m_startTrigger.reset();
    // A load under way ends before the process does; the module stays loaded, unused.
    if (m_opening.valid())
        m_opening.wait();
}

void QtEngine::stopContext()
{
    // An engine that never started has nothing to stop, and the browsers that waited for it are
    // dropped.
    cancelStart();
    if (m_started)
        m_module->stopContext();
    m_started = false;
}
