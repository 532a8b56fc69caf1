// A page's JavaScript dialogs (alert, confirm, prompt) in the client's own dialog. Qt's own are
// application-modal: a page that opens them in a loop holds every window, and the close button's
// request never arrives. These leave the windows free, go (as Cancel) when the window closes or the
// browser does, and let the user stop a page that opens them one after another.
#pragma once

#include "policies/page_dialogs.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QUrl>

class QDialog;
class QtWebPage;

// One page's dialogs. Main thread only.
class QtJavaScriptDialogs {
public:
    // LeavePage: the engine's question before a page is left (its beforeunload handler asked).
    enum class Kind { Alert, Confirm, Prompt, LeavePage };
    struct Answer {
        bool accepted = false;
        QString text; // a prompt's input
    };

    explicit QtJavaScriptDialogs(QtWebPage* page);
    ~QtJavaScriptDialogs();

    // Shows the dialog and waits for the user's answer in a loop of its own, or answers at once.
    Answer run(Kind kind, const QUrl& origin, const QString& message, const QString& defaultText);
    // The open dialog goes, as Cancel.
    void dismiss();
    // The browser closes: the open dialog goes and every later one is answered at once.
    void browserClosing();
    // A new document in the page: a dialog the old one left open goes, as Cancel (the question
    // before leaving belongs to the way there and stays).
    void pageNavigated();
    // The page's renderer died: nobody waits for the open dialog's answer any more.
    void rendererGone();
    bool running() const { return m_depth > 0; }

private:
    QtWebPage* m_page;
    PageDialogHistory m_history;
    QElapsedTimer m_clock;
    QPointer<QDialog> m_open;
    Kind m_openKind = Kind::Alert;
    bool m_closing = false;
    int m_depth = 0; // dialogs whose loop is running
};
