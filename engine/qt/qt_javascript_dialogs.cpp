#include "engine/qt/qt_javascript_dialogs.h"

#include "engine/qt/qt_browser_host.h"
#include "engine/qt/qt_page_access.h"
#include "engine/qt/qt_renderer_watch.h"
#include "engine/qt/qt_web_page.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
// A page's text beyond this is cut: the dialog must fit on the screen.
constexpr int kMaxMessageLength = 4000;
constexpr int kDialogWidth = 420;
} // namespace

QtJavaScriptDialogs::QtJavaScriptDialogs(QtWebPage* page)
    : m_page(page)
{
    m_clock.start();
}

QtJavaScriptDialogs::~QtJavaScriptDialogs()
{
    delete m_open;
}

QtJavaScriptDialogs::Answer QtJavaScriptDialogs::run(Kind kind, const QUrl& origin, const QString& message,
                                                     const QString& defaultText)
{
    const PageDialogDecision decision = kind == Kind::LeavePage
        ? DecideLeaveQuestion(m_history, m_closing, m_clock.elapsed())
        : DecidePageDialog(m_history, m_closing, m_clock.elapsed());
    // One at a time: a page cannot open a second while its first waits, but a nested loop could.
    if (decision == PageDialogDecision::AnswerAtOnce || m_open) {
        // A page whose dialogs are stopped is left when the user leaves it, as in a browser; it
        // could otherwise never be left, as its dialogs stay stopped until it is.
        Answer answer;
        answer.accepted = kind == Kind::LeavePage;
        return answer;
    }

    QWidget* owner = nullptr;
    if (QWebEngineView* view = QWebEngineView::forPage(m_page))
        owner = view->window();
    auto* dialog = new QDialog(owner);
    // The host that asks, never its whole address (which may carry what the page keeps in it).
    dialog->setWindowTitle(QString::fromStdString(PageDialogCaptionFor(m_page, origin)));
    dialog->setWindowModality(Qt::NonModal);
    dialog->setObjectName(QStringLiteral("PageDialog"));
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLabel(message.left(kMaxMessageLength), dialog);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setMinimumWidth(kDialogWidth);
    layout->addWidget(text);
    QLineEdit* input = nullptr;
    if (kind == Kind::Prompt) {
        input = new QLineEdit(defaultText, dialog);
        input->selectAll();
        layout->addWidget(input);
    }
    QCheckBox* block = nullptr;
    if (decision == PageDialogDecision::ShowWithBlockOption) {
        block = new QCheckBox(QStringLiteral("阻止此页面显示更多对话框"), dialog);
        layout->addWidget(block);
    }
    // Standard buttons, so Qt's translation names them on the user's desktop.
    auto* buttons = new QDialogButtonBox(kind == Kind::Alert ? QDialogButtonBox::Ok
                                                             : QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    m_open = dialog;
    m_openKind = kind;
    // Dismissed as Cancel when the browser ends.
    if (QtBrowserHost* host = m_page->host())
        host->adoptDialog(dialog);
    QEventLoop loop;
    QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    // The owner window may go meanwhile (a pop-up closed), and the dialog with it.
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->show();
    dialog->activateWindow();
    // Enter answers OK; the check box is one Shift+Tab away.
    if (input)
        input->setFocus();
    else
        buttons->button(QDialogButtonBox::Ok)->setFocus();
    // The page's renderer may die meanwhile: nobody waits for the answer any more.
    const QtRendererWatch watch(*m_page, [dialog = QPointer<QDialog>(dialog)] {
        if (dialog)
            dialog->reject();
    });
    ++m_depth;
    loop.exec();
    --m_depth;

    Answer answer;
    bool blockTicked = false;
    if (m_open == dialog) {
        answer.accepted = dialog->result() == QDialog::Accepted;
        if (answer.accepted && input)
            answer.text = input->text();
        blockTicked = block && block->isChecked();
        dialog->hide();
        dialog->deleteLater();
    }
    m_open = nullptr;
    NotePageDialogClosed(m_history, m_clock.elapsed(), blockTicked);
    // The page's own close on the way out (window.close() before the new document comes) asks
    // again: the user has answered already.
    if (kind == Kind::LeavePage && answer.accepted)
        NoteLeaveAgreed(m_history, m_clock.elapsed());
    return answer;
}

void QtJavaScriptDialogs::dismiss()
{
    if (m_open)
        m_open->reject();
}

void QtJavaScriptDialogs::browserClosing()
{
    m_closing = true;
    dismiss();
}

void QtJavaScriptDialogs::pageNavigated()
{
    NotePageNavigated(m_history);
    if (m_openKind != Kind::LeavePage)
        dismiss();
}

void QtJavaScriptDialogs::rendererGone()
{
    dismiss();
}
