// The client's login box: a server or a proxy asks the user who they are before it answers a
// page. A window of its own above the page's window that holds no window: the page's window and
// the main window still close while it is up.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// Main thread only.
struct LoginBoxRequest {
    QString asker; // who asks, as the engine reaches it
    QString site; // "外部网站" for a server outside the service; may be empty
    QString warning; // the password's way is not private; may be empty
};

struct LoginBoxAnswer {
    QString user;
    QString password;
};

using LoginBoxDone = std::function<void(const std::optional<LoginBoxAnswer>& answer)>;

// Opens "需要登录" above the owner's window and returns at once. done gets, once, what the user typed
// on "登录", or nothing on "取消", Esc, closing the box, rejecting it, or the box going with its
// owner.
QDialog* OpenLoginBox(const LoginBoxRequest& request, QWidget* owner, LoginBoxDone done);
