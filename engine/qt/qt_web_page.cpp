#include "engine/qt/qt_web_page.h"

#include "engine/qt/qt_file_chooser.h"

#include <QWebEngineView>

QWebEnginePage* QtWebPage::createWindow(WebWindowType type)
{
    return m_factory ? m_factory(type) : nullptr;
}

QStringList QtWebPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                   const QStringList& acceptedMimeTypes)
{
    QWebEngineView* view = QWebEngineView::forPage(this);
    return ChooseFilesForPage(view ? view->window() : nullptr, mode, oldFiles, acceptedMimeTypes);
}
