// Message boxes of the window system, behind one seam so tests can answer them. The
// runtime layer's start-up errors and the shell's questions and reports all come through here.
#pragma once

#include <QList>
#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// Main thread only.
struct MessageBoxRequest {
    enum class Icon { None, Information, Question, Warning, Error };
    struct Button {
        QString text;
        int result;
    };

    QString caption;
    QString text;
    Icon icon = Icon::None;
    QList<Button> buttons;
    int defaultResult = 0; // chosen by Enter
    int escapeResult = 0; // chosen by Esc and by closing the box
    bool topMost = true; // kept above other windows
};

// Button results, numbered as the window system numbers them.
inline constexpr int mrOk = 1;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// A box with one button that is both the default and the cancel button.
MessageBoxRequest OneButtonBox(const QString& caption, const QString& text, MessageBoxRequest::Icon icon,
                               const QString& buttonText);

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Shows the box modally, centred on the screen, and returns the chosen button's result.
int ShowMessageBox(const MessageBoxRequest& request);
// The error box of a start that cannot go on: caption "Error", one "OK" button, kept on top.
void ShowStartErrorBox(const QString& text);
// Shows the box without waiting for it, above the owner's window; the page goes on meanwhile. A
// test's handler sees it as any box (its answer is not used).
void ShowMessageBoxNonModal(const MessageBoxRequest& request, QWidget* owner);
// The same box as ShowMessageBoxNonModal's, made but not shown, for a caller that keeps it up
// and changes its text while it stays (no handler sees it: it asks nothing). Deleted on close.
QMessageBox* MakeNonModalMessageBox(const MessageBoxRequest& request, QWidget* owner);
// Replaces how boxes are shown (tests answer them); returns the previous handler. Empty restores
// the window system's boxes.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The application title: the caption of a box without a type. The application's name (the window
// class) is the plain program name, set by the entry.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();
