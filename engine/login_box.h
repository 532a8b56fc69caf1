// The client's login box: a server or a proxy asks the user who they are before it answers a
// page. Behind one seam, as the message boxes are, so a test can answer it.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Main thread only.
struct LoginBoxRequest {
    QString host; // the server's (or the proxy's) host, with its port when it is not the default
    QString realm; // the server's name for what it guards; may be empty
    bool proxy = false;
};

struct LoginBoxAnswer {
    QString user;
    QString password;
};

// Shows "需要登录" above the owner's window, holding no window, and waits: what the user typed on "登录",
// nothing on "取消", Esc or closing the box. A box whose owner goes meanwhile is cancelled. The box
// is a heap object: opened() gets it as it shows, so whoever owns the question can dismiss it
// (reject) or delete it while it waits; either is a cancel.
std::optional<LoginBoxAnswer> ShowLoginBox(const LoginBoxRequest& request, QWidget* owner,
                                           const std::function<void(QWidget* box)>& opened = {});

using LoginBoxHandler = std::function<std::optional<LoginBoxAnswer>(const LoginBoxRequest&)>;
// Replaces how the box is shown (tests answer it); returns the previous handler. Empty restores
// the real box.
LoginBoxHandler SetLoginBoxHandler(LoginBoxHandler handler);

// The box's text: who asks, and the realm when the server names one.
QString LoginBoxText(const LoginBoxRequest& request);
