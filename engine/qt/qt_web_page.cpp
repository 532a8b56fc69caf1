#include "engine/qt/qt_web_page.h"

QWebEnginePage* QtWebPage::createWindow(WebWindowType type)
{
    return m_factory ? m_factory(type) : nullptr;
}
