// A way back from a page whose renderer no longer answers: while the user acts on the page the
// renderer is asked for a sign of life, and when none comes the user is offered "等待" or
// "重新载入". Loading again ends the renderer, as a crash would, so the page comes back the way a
// crashed page does (counted with its crashes, and in the end the client's own page).
#pragma once

#include "policies/unanswered_page.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QMessageBox;
class QWebEnginePage;
class QtBrowserHost;

// Main thread only. One a browser, a concern of its host, made with the host's page and gone with
// the host; its question, adopted by the host, is dismissed as the host ends. The question is
// shown over the browser's own window: the main window, or the pop-up's.
class QtHangWatch : public QObject {
public:
    QtHangWatch(QtBrowserHost& host, QWebEnginePage& page);
    ~QtHangWatch() override;

    // The user pressed a key or a mouse button, or turned the wheel, on the page.
    void userActed();

private:
    void check();
    void sendProbe();
    void pageAnswered();
    void showQuestion();
    void closeQuestion();
    void questionAnswered(bool reload);

    QtBrowserHost& m_host;
    QPointer<QWebEnginePage> m_page;
    UnansweredPageWatch m_watch;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QPointer<QMessageBox> m_question;
};
