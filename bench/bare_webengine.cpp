// The floor of the start-up benchmark: a bare Qt WebEngine window that loads one address with a
// persistent profile on disk, with nothing of the client around it.
// Usage: bench_bare_webengine URL PROFILE_FOLDER [--software-quick] [--webEngineArgs switches...]
// --software-quick shows the pages with Qt Quick's software renderer, as the client does.
// The profile's storage goes to PROFILE_FOLDER/User Data and its cache to PROFILE_FOLDER/cache,
// as the client keeps them beside its executable.
// It writes the same start-up marks as the client (engine/startup_marks.h) at its own steps.
#include "engine/startup_marks.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include <cstring>
#include <utility>

namespace {
// Main thread only. Marks the window's first paint: a window's first expose is painted and
// flushed while it is handled, and the queued call runs after that.
class FirstPaintMark : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed() && !m_marked) {
            m_marked = true;
            QMetaObject::invokeMethod(this, [] { StartupMark("window painted"); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_marked = false;
};
} // namespace

// Main thread only.
int main(int argc, char** argv)
{
    StartupMark("exec");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (argc > 3 && std::strcmp(argv[3], "--software-quick") == 0)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    StartupMark("application made");
    if (argc < 3)
        return 2;
    FirstPaintMark paintMark;
    application.installEventFilter(&paintMark);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QWebEngineProfile profile(QStringLiteral("bench"));
    profile.setPersistentStoragePath(folder + QStringLiteral("/User Data"));
    profile.setCachePath(folder + QStringLiteral("/cache"));
    profile.setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile.setHttpAcceptLanguage(QStringLiteral("zh-CN"));
    StartupMark("engine context started");
    QWebEngineView view;
    QWebEnginePage* page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    // The client's browser area at start: its whole 1440 x 900 client area.
    view.resize(1440, 900);
    QObject::connect(page, &QWebEnginePage::loadFinished, [marked = false]() mutable {
        if (!std::exchange(marked, true))
            StartupMark("first load finished");
    });
    page->load(QUrl(QString::fromLocal8Bit(argv[1])));
    StartupMark("start page asked");
    StartupMark("browsers made");
    view.show();
    StartupMark("window shown");
    const int code = application.exec();
    delete page;
    return code;
}
