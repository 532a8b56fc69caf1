/*
 * Shows message boxes described by a request, either waiting for the answer or leaving the box
 * open while the program goes on. Both showing functions first offer the request to the installed
 * handler, and only without one build a Qt box. The modal and non-modal paths share setUpBox,
 * which fills the box and pairs each button with the result it stands for. The handler and the
 * application title are process-wide state without locking, so all of this belongs to the main
 * thread.
 */
#include "engine/message_box.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {
// Main thread only.
MessageBoxHandler g_handler;
QString g_applicationTitle;

// There is no default case, so a compiler can warn when an icon is added to the enum but not here.
QMessageBox::Icon toQtIcon(MessageBoxRequest::Icon icon)
{
    switch (icon) {
    case MessageBoxRequest::Icon::Information: return QMessageBox::Information;
    case MessageBoxRequest::Icon::Question: return QMessageBox::Question;
    case MessageBoxRequest::Icon::Warning: return QMessageBox::Warning;
    case MessageBoxRequest::Icon::Error: return QMessageBox::Critical;
    case MessageBoxRequest::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Ctrl+C in a box gives its caption, text and buttons, for users to paste into their reports;
// Qt does that only on Windows. Main thread.
class CopyableMessageBox : public QMessageBox {
public:
    explicit CopyableMessageBox(QWidget* parent = nullptr) : QMessageBox(parent) { }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Only the copy shortcut is taken over; other keys, Enter and Esc among them, must reach
        // the base class or the box would stop answering to them.
        if (!event->matches(QKeySequence::Copy)) {
            QMessageBox::keyPressEvent(event);
            return;
        }
        const QString rule = QStringLiteral("---------------------------\n");
        QString buttonTexts;
        for (QAbstractButton* button : buttons())
            buttonTexts += button->text() + QStringLiteral("   ");
        // A box "Error" with the text "No disk" and an OK button gives, line by line: rule, Error,
        // rule, No disk, rule, OK, rule.
        QGuiApplication::clipboard()->setText(rule + windowTitle() + QLatin1Char('\n') + rule + text()
                                              + QLatin1Char('\n') + rule + buttonTexts + QLatin1Char('\n') + rule);
    }
};

// The box's caption, text, icon and buttons; returns each button with its result.
QList<QPair<QPushButton*, int>> setUpBox(QMessageBox& box, const MessageBoxRequest& request)
{
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    box.setIcon(toQtIcon(request.icon));
    // This must happen before the box is shown, because changing window flags hides a visible
    // widget.
    if (request.topMost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QPushButton* escapeButton = nullptr;
    QList<QPair<QPushButton*, int>> buttons;
    for (const MessageBoxRequest::Button& wanted : request.buttons) {
        QPushButton* button = box.addButton(wanted.text, QMessageBox::ActionRole);
        buttons.append({ button, wanted.result });
        // If several buttons carry the same result, the last of them becomes the default; the same
        // goes for the escape button.
        if (wanted.result == request.defaultResult)
            box.setDefaultButton(button);
        if (wanted.result == request.escapeResult)
            escapeButton = button;
    }
    // When no button carries the escape result, Qt's own rules decide what Esc does.
    if (escapeButton)
        box.setEscapeButton(escapeButton);
    // Callers centre the box by its rectangle, so the size is settled once the text and buttons
    // are in.
    box.adjustSize();
    return buttons;
}

int showWithWindowSystem(const MessageBoxRequest& request)
{
    CopyableMessageBox box;
    const QList<QPair<QPushButton*, int>> buttons = setUpBox(box, request);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    // This runs a nested event loop: timers and other events are still handled, so the caller's
    // state may have changed when it returns.
    box.exec();
    // The value exec returns does not identify buttons added with their own text, so the clicked
    // button is matched by pointer. With no match the answer counts as an escape.
    for (const auto& [button, result] : buttons) {
        if (box.clickedButton() == button)
            return result;
    }
    return request.escapeResult;
}
} // namespace

int ShowMessageBox(const MessageBoxRequest& request)
{
    return g_handler ? g_handler(request) : showWithWindowSystem(request);
}

// Click, Enter and Esc all give mrOk, so callers need not look at the result. The box also stays
// on top, as topMost keeps its default of true.
MessageBoxRequest OneButtonBox(const QString& caption, const QString& text, MessageBoxRequest::Icon icon,
                               const QString& buttonText)
{
    MessageBoxRequest box;
    box.caption = caption;
    box.text = text;
    box.icon = icon;
    box.buttons = { { buttonText, mrOk } };
    box.defaultResult = mrOk;
    box.escapeResult = mrOk;
    return box;
}

void ShowStartErrorBox(const QString& text)
{
    ShowMessageBox(OneButtonBox(QStringLiteral("Error"), text, MessageBoxRequest::Icon::Error, QStringLiteral("OK")));
}

QMessageBox* MakeNonModalMessageBox(const MessageBoxRequest& request, QWidget* owner)
{
    // The box lives on the heap and frees itself on close, or earlier with its owner. A caller
    // that keeps the pointer must stop using it then.
    auto* box = new CopyableMessageBox(owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    setUpBox(*box, request);
    // A hidden owner gives no useful position, so the box falls back to the middle of the primary
    // screen.
    const QWidget* over = owner ? owner->window() : nullptr;
    if (over && over->isVisible())
        box->move(over->frameGeometry().center() - box->rect().center());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        box->move(screen->availableGeometry().center() - box->rect().center());
    return box;
}

void ShowMessageBoxNonModal(const MessageBoxRequest& request, QWidget* owner)
{
    // The handler runs to its end before this returns, and no box appears.
    if (g_handler) {
        g_handler(request);
        return;
    }
    // The pointer need not be kept, because the box deletes itself on close.
    QMessageBox* box = MakeNonModalMessageBox(request, owner);
    box->show();
    box->raise();
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    // The old handler is handed back so that a caller can put it in place again afterwards, which
    // lets replacements nest.
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

void SetApplicationTitle(const QString& title)
{
    // Shown where the system names itself (boxes without a caption). The application's name
    // stays the plain one the entry set: X11 takes the window class from it, in a property that
    // holds Latin-1 text, and docks match that class with the desktop entry.
    g_applicationTitle = title;
}

QString ApplicationTitle()
{
    return g_applicationTitle;
}
