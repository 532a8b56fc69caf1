// A page's request hook: every request of the page passes through it before it is sent.
#pragma once

#include <QWebEngineUrlRequestInterceptor>

#include <functional>

// Called by Qt WebEngine on the main thread (Qt runs page interceptors on its UI thread).
class QtRequestInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using Handler = std::function<void(QWebEngineUrlRequestInfo& info)>;
    QtRequestInterceptor(Handler handler, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), m_handler(std::move(handler)) { }

    // ^QWebEngineUrlRequestInterceptor
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    Handler m_handler;
};
