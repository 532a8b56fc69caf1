/*
 * Builds the login dialog, shows it without blocking and turns every way it can end into a single
 * call of the caller's callback. The dialog's finished and destroyed signals both lead to one
 * shared closure, and whichever comes first uses up the callback. The dialog deletes itself after
 * an answer, or goes earlier with the window it is parented to.
 */
#include "engine/login_box.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

namespace {
// The texts come from the network (the host): plain text, never markup.
QLabel* addLine(QVBoxLayout* layout, const QString& text, QWidget* box)
{
    auto* label = new QLabel(text, box);
    // A QLabel guesses the format by default, so a text such as "<b>x</b>" would be rendered as
    // markup; with this it shows as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}
} // namespace

QDialog* OpenLoginBox(const LoginBoxRequest& request, QWidget* owner, LoginBoxDone done)
{
    // The owner may be a child widget; its top-level window becomes the parent, so the box stays
    // above it and is destroyed with it. Without an owner the box has no parent.
    QWidget* over = owner ? owner->window() : nullptr;
    auto* box = new QDialog(over);
    box->setObjectName(QStringLiteral("LoginBox"));
    box->setWindowTitle(QStringLiteral("需要登录"));
    box->setWindowModality(Qt::NonModal);
    auto* layout = new QVBoxLayout(box);
    addLine(layout, request.asker, box);
    if (!request.site.isEmpty()) {
        QLabel* site = addLine(layout, request.site, box);
        QFont bold = site->font();
        bold.setBold(true);
        site->setFont(bold);
    }
    if (!request.warning.isEmpty()) {
        QLabel* warning = addLine(layout, request.warning, box);
        warning->setStyleSheet(QStringLiteral("color: #b00020"));
    }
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
    // Both accept and reject end in the finished signal, so the answer is read in one place below.
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    layout->addWidget(buttons);

    // done is called once: on the answer, or as a cancel when the box goes without one.
    auto pending = std::make_shared<LoginBoxDone>(std::move(done));
    // Each connection holds its own copy of this closure, but the copies share one callback
    // through the pointer, so emptying it in one is seen by the other.
    const auto finish = [pending](const std::optional<LoginBoxAnswer>& answer) {
        if (!*pending)
            return;
        // The callback is moved out and cleared before it runs, so if it destroys the box or
        // otherwise ends up here again, the second entry finds nothing to call.
        const LoginBoxDone call = std::move(*pending);
        *pending = nullptr;
        call(answer);
    };
    // The fields are still alive here, so their text can be read. Deletion is deferred because the
    // box is still emitting this signal.
    QObject::connect(box, &QDialog::finished, box, [box, user, password, finish](int result) {
        if (result == QDialog::Accepted)
            finish(LoginBoxAnswer { user->text(), password->text() });
        else
            finish(std::nullopt);
        box->deleteLater();
    });
    // After a normal answer this finds the callback used up. When the parent takes the box down it
    // reports a cancel, and must not touch the fields, which are already gone by then.
    QObject::connect(box, &QObject::destroyed, [finish] { finish(std::nullopt); });

    // Wide enough for an address on one line.
    box->setMinimumWidth(420);
    // The size has to be settled before the move, since centring uses the box's own rectangle: a
    // 420 by 200 box over a frame centred at (800, 500) goes to (591, 401).
    box->adjustSize();
    if (over && over->isVisible())
        box->move(over->frameGeometry().center() - box->rect().center());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        box->move(screen->availableGeometry().center() - box->rect().center());
    box->show();
    box->activateWindow();
    user->setFocus();
    return box;
}
