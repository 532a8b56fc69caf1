// The floor of the start-up benchmark: a bare Qt WebEngine window that loads one address with a
// persistent profile on disk, with nothing of the client around it.
// Usage: bench_bare_webengine URL PROFILE_FOLDER [--software-quick] [--webEngineArgs switches...]
// --software-quick shows the pages with Qt Quick's software renderer, as the client does.
// The profile's storage goes to PROFILE_FOLDER/User Data and its cache to PROFILE_FOLDER/cache,
// as the client keeps them beside its executable.
#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstring>

// Main thread only.
int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (argc > 3 && std::strcmp(argv[3], "--software-quick") == 0)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QWebEngineProfile profile(QStringLiteral("bench"));
    profile.setPersistentStoragePath(folder + QStringLiteral("/User Data"));
    profile.setCachePath(folder + QStringLiteral("/cache"));
    profile.setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile.setHttpAcceptLanguage(QStringLiteral("zh-CN"));
    QWebEngineView view;
    QWebEnginePage* page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    // The client's browser area at start: its whole 1440 x 900 client area.
    view.resize(1440, 900);
    page->load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    const int code = application.exec();
    delete page;
    return code;
}
