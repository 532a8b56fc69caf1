/*
 * Passes each request by reference, so the handler can change it.
 */
#include "engine/qt/qt_request_interceptor.h"

void QtRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    // Calling an empty std::function would throw.
    if (m_handler)
        m_handler(info);
}
