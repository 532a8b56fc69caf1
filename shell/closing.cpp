// Leaving: the question, the browser's orderly close through the host control, and the window's
// close once the engine reports the main browser gone.
#include "shell/uminibrowser.h"

#include "engine/message_box.h"
#include "shell/shell_messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>

void TMiniBrowserFrm::closeEvent(QCloseEvent* event)
{
    bool canClose = false;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    // The main window's close ends the message loop.
    QCoreApplication::exit(0);
}

void TMiniBrowserFrm::FormCloseQuery(bool& CanClose)
{
    CanClose = FBrowserGone.load();
    if (FExitConfirmed)
        return;
    // A page's dialog never holds the window: it goes, as Cancel, and the question comes as usual.
    Chromium1->DismissPageDialogs();
    MessageBoxRequest question;
    question.caption = QStringLiteral("确定");
    question.text = QStringLiteral("确定退出 <saas云系统>?");
    question.icon = MessageBoxRequest::Icon::Question;
    question.buttons = { { QStringLiteral("&Y 是"), mrYes }, { QStringLiteral("&N 否"), mrNo } };
    question.defaultResult = mrYes;
    question.escapeResult = mrNo;
    question.topMost = true;
    const int answer = ShowMessageBox(question);
    // The box runs a loop of its own: the page may have closed its browser meanwhile, and the
    // WM_CLOSE posted for that was handled in there while this close was still under way, which
    // the toolkit drops. Read now, the flag carries that close out, whatever the answer.
    CanClose = FBrowserGone.load();
    if (answer != mrYes)
        return;
    if (beginLeaving())
        CanClose = true;
}

bool TMiniBrowserFrm::beginLeaving()
{
    FExitConfirmed = true;
    hide();
    Chromium1->RequestBrowserClose(true);
    // No browser yet and none on its way (or one that only waits for the engine's start, which
    // is then not started): nothing will close one, so stop asking and leave now.
    if (m_creationAccepted && !Chromium1->CancelBrowserCreation())
        return false;
    Timer1->stop();
    return true;
}

void TMiniBrowserFrm::CloseWithoutQuestion()
{
    if (FExitConfirmed)
        return;
    // A question or dialog left open runs a loop of its own that the window's close would wait
    // on for good: each goes as if Esc were pressed (the exit question answers "否").
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isModal() && widget->isVisible())
            widget->close();
    }
    Chromium1->DismissPageDialogs();
    if (beginLeaving()) {
        // There is no browser to wait for.
        FBrowserGone = true;
        close();
    }
    // Otherwise the browser's end posts the WM_CLOSE that closes the window.
}

void TMiniBrowserFrm::Chromium1Close(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                     TCefCloseBrowserAction& aAction)
{
    if (browser && browser->get_identifier() == Chromium1->MainBrowserId() && m_hostPresent.load()) {
        PostMessage(this, WM_SHELL_DESTROY_HOST, 0, 0);
        aAction = cbaDelay;
    }
}

void TMiniBrowserFrm::BrowserDestroyMsg()
{
    m_hostPresent = false;
    delete CEFWindowParent1;
    CEFWindowParent1 = nullptr;
}

void TMiniBrowserFrm::Chromium1BeforeClose(TChromium* /*Sender*/, const ICefBrowserRef& /*browser*/)
{
    if (Chromium1->MainBrowserId() != 0)
        return;
    FBrowserGone = true;
    PostMessage(this, WM_CLOSE, 0, 0);
}

void TMiniBrowserFrm::FormDestroy()
{
    Timer2->stop();
    std::lock_guard<std::mutex> lock(PendingOpenLock);
    PendingOpenList.reset();
}
