#include "engine/login_box.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// Main thread only.
LoginBoxHandler g_handler;
// A realm is the server's free text: the box shows its start.
constexpr int kRealmShown = 200;

std::optional<LoginBoxAnswer> showWithWindowSystem(const LoginBoxRequest& request, QWidget* owner,
                                                   const std::function<void(QWidget* box)>& opened)
{
    QWidget* over = owner ? owner->window() : nullptr;
    // On the heap: the window it shows above may go while it waits, and the box with it.
    const QPointer<QDialog> box = new QDialog(over);
    box->setWindowTitle(QStringLiteral("需要登录"));
    // It holds no window: the user can still close the one it asks for, or leave the client, and
    // the box goes with them as a cancel.
    box->setWindowModality(Qt::NonModal);
    auto* layout = new QVBoxLayout(box);
    // The host and the realm come from the network: shown as plain text, never as markup.
    auto* text = new QLabel(LoginBoxText(request), box);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    auto* user = new QLineEdit(box);
    auto* password = new QLineEdit(box);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("用户名"), user);
    form->addRow(QStringLiteral("密码"), password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(box);
    QPushButton* login = buttons->addButton(QStringLiteral("登录"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    login->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    layout->addWidget(buttons);
    user->setFocus();
    box->adjustSize();
    if (over && over->isVisible())
        box->move(over->frameGeometry().center() - box->rect().center());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        box->move(screen->availableGeometry().center() - box->rect().center());
    // The page that asked may close itself while the box is up: the question goes with it.
    QPointer<QWidget> watched(owner);
    if (owner)
        QObject::connect(owner, &QObject::destroyed, box, &QDialog::reject);
    QEventLoop loop;
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    if (opened)
        opened(box);
    // Dismissed as it opened (its browser already on its way out): no loop to wait in.
    if (box && box->isVisible())
        loop.exec();
    std::optional<LoginBoxAnswer> answer;
    if (box && box->result() == QDialog::Accepted && (!owner || watched))
        answer = LoginBoxAnswer { user->text(), password->text() };
    if (box) {
        box->hide();
        box->deleteLater();
    }
    return answer;
}
} // namespace

QString LoginBoxText(const LoginBoxRequest& request)
{
    QString text = request.proxy ? QStringLiteral("代理服务器 %1 要求登录。").arg(request.host)
                                 : QStringLiteral("服务器 %1 要求登录。").arg(request.host);
    if (!request.realm.isEmpty()) {
        const QString realm = request.realm.size() > kRealmShown ? request.realm.left(kRealmShown) + QStringLiteral("…")
                                                                 : request.realm;
        text += QStringLiteral("\n提示：%1").arg(realm);
    }
    return text;
}

std::optional<LoginBoxAnswer> ShowLoginBox(const LoginBoxRequest& request, QWidget* owner,
                                           const std::function<void(QWidget* box)>& opened)
{
    return g_handler ? g_handler(request) : showWithWindowSystem(request, owner, opened);
}

LoginBoxHandler SetLoginBoxHandler(LoginBoxHandler handler)
{
    LoginBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}
