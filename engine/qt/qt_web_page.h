// A browser's page: Qt WebEngine's page whose new windows (pop-ups) the component backend makes.
#pragma once

#include <QWebEnginePage>

#include <functional>

// Main thread only.
class QtWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    using WindowFactory = std::function<QWebEnginePage*(WebWindowType type)>;
    QtWebPage(QWebEngineProfile* profile, WindowFactory factory)
        : QWebEnginePage(profile, nullptr), m_factory(std::move(factory)) { }

protected:
    // ^QWebEnginePage
    QWebEnginePage* createWindow(WebWindowType type) override;
    // Opens in the user's documents (or the folder last chosen), not the process's working folder.
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    // The engine's log is off: pages' console messages go nowhere.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override { }

private:
    WindowFactory m_factory;
};
