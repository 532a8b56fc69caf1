// The floor of the start-up benchmark: a bare Qt WebEngine window that loads one address, with
// nothing of the client around it. Usage: bench_bare_webengine URL [--webEngineArgs switches...]
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

// Main thread only.
int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    QWebEngineView view;
    view.resize(1440, 859);
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return application.exec();
}
