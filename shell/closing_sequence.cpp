// Leaving: the question, the browser's orderly close through the host control, and the window's
// close once the engine reports the main browser gone.
#include "shell/closing_sequence.h"

#include "engine/message_box.h"
#include "engine/tchromium.h"
#include "shell/shell_messages.h"

#include <QApplication>
#include <QWidget>

#include <utility>

ClosingSequence::ClosingSequence(QWidget& window, TChromium& chromium, std::function<bool()> dropCreation)
    : m_window(window)
    , m_chromium(chromium)
    , m_dropCreation(std::move(dropCreation))
{
}

void ClosingSequence::CloseQuery(bool& CanClose)
{
    CanClose = FBrowserGone.load();
    if (FExitConfirmed)
        return;
    // A page's dialog never holds the window: it goes, as Cancel, and the question comes as usual.
    m_chromium.DismissPageDialogs();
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

bool ClosingSequence::beginLeaving()
{
    FExitConfirmed = true;
    m_window.hide();
    m_chromium.RequestBrowserClose(true);
    // No browser yet and none on its way (or one that only waits for the engine's start, which
    // is then not started): nothing will close one, so stop asking and leave now.
    return m_dropCreation();
}

void ClosingSequence::CloseWithoutQuestion()
{
    if (FExitConfirmed)
        return;
    // A question or dialog left open runs a loop of its own that the window's close would wait
    // on for good: each goes as if Esc were pressed (the exit question answers "否").
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isModal() && widget->isVisible())
            widget->close();
    }
    m_chromium.DismissPageDialogs();
    if (beginLeaving()) {
        // There is no browser to wait for.
        FBrowserGone = true;
        m_window.close();
    }
    // Otherwise the browser's end posts the WM_CLOSE that closes the window.
}

void ClosingSequence::BrowserClosing(int browserId, TCefCloseBrowserAction& aAction)
{
    if (browserId == m_chromium.MainBrowserId() && m_hostPresent.load()) {
        PostMessage(&m_window, WM_SHELL_DESTROY_HOST, 0, 0);
        aAction = cbaDelay;
    }
}

void ClosingSequence::BrowserClosed()
{
    if (m_chromium.MainBrowserId() != 0)
        return;
    FBrowserGone = true;
    PostMessage(&m_window, WM_CLOSE, 0, 0);
}
