// A server's or a proxy's question who the user is (HTTP 401 or 407), answered with the client's
// login box, which never keeps the engine waiting: the engine's question is turned down at once
// (the page shows the server's own answer), the box asks, and the login the user types is kept in
// memory for this run and answers the question when it comes again: the page's load is tried
// again at once when it shows that answer; a page's own request finds it when the page makes it
// again. A cancel leaves the server's answer. The engine never sends a login the user did not
// give, and an authentication outcome is an answer of the server, never a failed load.
//
// The boxes of every page come one at a time, in the order asked; a page has one box per load: a
// page whose box was cancelled is not asked again until it loads anew, and its questions asked
// while the box was up take the box's answer. Closing the main window cancels them all.
#pragma once

#include <QPointer>

#include <functional>

class QtBrowserHost;
class QWebEnginePage;
class QWidget;

// Main thread only.
struct QtAuthenticationHooks {
    std::function<QWidget*()> owner; // the window the box sits above; may give null
    std::function<void()> asked; // the server has answered the load with its question
    QPointer<QtBrowserHost> host; // adopts the box; its end takes its question away
};

// Answers every authentication request of the page from now on.
void AnswerAuthenticationRequests(QWebEnginePage* page, QtAuthenticationHooks hooks);

// Every box shown or waiting goes, as cancelled; their pages are not asked again for their load.
void DismissLoginBoxes();
// The client is leaving: every box goes, every later question is cancelled without one, and the
// logins given are forgotten.
void StopLoginBoxes();

// The HTTP status (401, or 407 for a proxy) that an authentication outcome stands for when the
// engine ends a load with it as a network error; 0 for every other error.
int AuthenticationStatusFor(int netError);
