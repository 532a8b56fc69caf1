// Leaving: the question, the orderly close through the host control, and the cases around it.
#include "shell_fixture.h"

#include "shell/shell_messages.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

namespace {
// Sees every event delivered to the object while it lives.
class EventSpy : public QObject {
public:
    EventSpy(QObject* watched, std::function<void(QEvent*)> seen)
        : m_watched(watched)
        , m_seen(std::move(seen))
    {
        m_watched->installEventFilter(this);
    }
    ~EventSpy() override
    {
        if (m_watched)
            m_watched->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        m_seen(event);
        return false;
    }

private:
    QPointer<QObject> m_watched;
    std::function<void(QEvent*)> m_seen;
};

bool isExitQuestion(const MessageBoxRequest& box)
{
    return box.caption == QStringLiteral("确定") && box.text == QStringLiteral("确定退出 <saas云系统>?")
        && box.icon == MessageBoxRequest::Icon::Question && box.buttons.size() == 2
        && box.buttons[0].text == QStringLiteral("&Y 是") && box.buttons[1].text == QStringLiteral("&N 否")
        && box.defaultResult == mrYes && box.escapeResult == mrNo && box.topMost;
}
} // namespace

TEST_F(ShellTest, NoKeepsTheWindowAndTheBrowserAndAsksAgainNextTime)
{
    showWithBrowser();
    boxAnswer = mrNo;
    EXPECT_FALSE(form->close());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(isExitQuestion(boxes[0]));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->ClosingSequence1->FExitConfirmed);
    EXPECT_TRUE(sim.closeRequests().empty());
    EXPECT_TRUE(form->Chromium1->BrowserReady());
    EXPECT_FALSE(form->close());
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(ShellTest, YesHidesTheWindowAndClosesTheBrowserInOrderBeforeTheWindowCloses)
{
    showWithBrowser();
    QPointer<QWidget> view = sim.browserView();
    boxAnswer = mrYes;
    // The first answer is "not yet": the window waits for the browser.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->ClosingSequence1->FExitConfirmed);
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(sim.closeRequests(), std::vector<bool> { true });

    // OnClose posts the host's destruction; its window's end completes the close.
    ASSERT_TRUE(WaitFor([&] { return form->CEFWindowParent1 == nullptr; }));
    EXPECT_TRUE(view.isNull());
    ASSERT_TRUE(WaitFor([&] { return form->ClosingSequence1->FBrowserGone.load(); }));
    EXPECT_EQ(form->Chromium1->MainBrowserId(), 0);
    // The posted WM_CLOSE closes the window without a second question.
    EXPECT_TRUE(WaitFor([&] { return !form->isVisible() && boxes.size() == 1 && form->ClosingSequence1->FBrowserGone; }));
    bool canClose = false;
    form->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ShellTest, CloseRequestsWhileTheBrowserClosesAreRefusedSilently)
{
    showWithBrowser();
    boxAnswer = mrYes;
    // Hold the engine's OnClose so the window sits between "confirmed" and "browser gone".
    bool releaseClose = false;
    sim.uiThread().post([&] {
        while (!releaseClose)
            std::this_thread::yield();
    });
    EXPECT_FALSE(form->close());
    bool canClose = true;
    form->FormCloseQuery(canClose);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(boxes.size(), 1u);
    releaseClose = true;
    EXPECT_TRUE(WaitFor([&] { return form->ClosingSequence1->FBrowserGone.load(); }));
}

TEST_F(ShellTest, APageInitiatedCloseAsksAndThenClosesWhateverTheAnswer)
{
    for (int answer : { mrYes, mrNo }) {
        SCOPED_TRACE(answer == mrYes ? "yes" : "no");
        showWithBrowser();
        boxAnswer = answer;
        bool closed = false;
        sim.pageClose(browser());
        ASSERT_TRUE(WaitFor([&] { return form->ClosingSequence1->FBrowserGone.load(); }));
        EXPECT_EQ(form->CEFWindowParent1, nullptr);
        // The WM_CLOSE that follows asks, and the window closes either way.
        ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
        EXPECT_TRUE(isExitQuestion(boxes[0]));
        closed = WaitFor([&] { return !form->isVisible(); });
        EXPECT_TRUE(closed);
        form.reset();
        boxes.clear();
        sim.reset();
    }
}

TEST_F(ShellTest, APageClosingItselfWhileTheQuestionIsOpenClosesTheWindowWhateverTheAnswer)
{
    // The window system's own box, really open: the page closes its browser from inside the box's
    // loop, and the box is answered only once the WM_CLOSE that follows has been handled there.
    SetMessageBoxHandler(nullptr);
    for (const QString& answer : { QStringLiteral("&Y 是"), QStringLiteral("&N 否") }) {
        SCOPED_TRACE(answer.toStdString());
        // A window closed earlier asked the application to quit with no loop running; that request
        // stands and would end the box's loop at once. A run of the main loop consumes it.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        showWithBrowser();
        bool closeDelivered = false;
        EventSpy spy(form.get(), [&](QEvent* event) {
            if (event->type() == ShellMessageEvent::eventType()
                && static_cast<ShellMessageEvent*>(event)->message == WM_CLOSE)
                closeDelivered = true;
        });
        bool pageClosed = false;
        bool answered = false;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (!pageClosed) {
                pageClosed = true;
                sim.pageClose(browser());
                return;
            }
            sim.flush();
            if (!closeDelivered || answered)
                return;
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == answer) {
                    answered = true;
                    button->click();
                }
            }
        });
        driver.start();
        // Closed, not merely hidden: nothing is left that would close it later.
        const bool closed = form->close();
        driver.stop();
        EXPECT_TRUE(answered);
        EXPECT_TRUE(form->ClosingSequence1->FBrowserGone);
        EXPECT_TRUE(closed);
        EXPECT_FALSE(form->isVisible());
        form.reset();
        sim.reset();
    }
}

TEST_F(ShellTest, ClosingAPopupNeverClosesTheShell)
{
    showWithBrowser();
    ICefBrowserRef popup = sim.openPopup();
    sim.pageClose(popup);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->ClosingSequence1->FBrowserGone);
    EXPECT_NE(form->CEFWindowParent1, nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(form->Chromium1->BrowserReady());
}

TEST_F(ShellTest, APopupClosingAfterTheMainBrowserIsGoneIsAbsorbed)
{
    showWithBrowser();
    ICefBrowserRef popup = sim.openPopup();
    boxAnswer = mrYes;
    form->close();
    ASSERT_TRUE(WaitFor([&] { return form->ClosingSequence1->FBrowserGone.load(); }));
    sim.pageClose(popup);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ShellTest, LeavingBeforeTheBrowserExistsEndsAtOnceAndCreatesNothingLater)
{
    sim.refuseCreateBrowser(3);
    form = std::make_unique<TMiniBrowserFrm>();
    form->show();
    ASSERT_TRUE(form->Timer1->isActive());
    boxAnswer = mrYes;
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->Timer1->isActive());
    // Nothing on its way starts the retry again: with its timer stopped, no attempt can follow.
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(sim.createAttempts(), 1);
    EXPECT_EQ(sim.mainBrowser(), nullptr);
}

TEST_F(ShellTest, LeavingWhileTheBrowserIsOnItsWayClosesItOnceItExists)
{
    // Creation is accepted, but the engine has not reported the browser yet.
    bool release = false;
    sim.uiThread().post([&] {
        while (!release)
            std::this_thread::yield();
    });
    form = std::make_unique<TMiniBrowserFrm>();
    form->show();
    boxAnswer = mrYes;
    EXPECT_FALSE(form->close());
    release = true;
    EXPECT_TRUE(WaitFor([&] { return form->ClosingSequence1->FBrowserGone.load(); }));
    EXPECT_EQ(sim.closeRequests(), std::vector<bool> { true });
}

TEST_F(ShellTest, DestroyingTheWindowStopsTheOpenTimerAndDropsQueuedPaths)
{
    showWithBrowser();
    std::vector<std::string> opened;
    form->DownloadQueue1->OpenFinishedDownload = [&](const std::string& path) { opened.push_back(path); };
    {
        std::lock_guard<std::mutex> lock(form->DownloadQueue1->PendingOpenLock);
        form->DownloadQueue1->PendingOpenList->push_back("/tmp/never-opened.pdf");
    }
    QTimer* timer = form->Timer2;
    form->FormDestroy();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(form->DownloadQueue1->PendingOpenList, nullptr);
    form->Timer2Timer();
    EXPECT_TRUE(opened.empty());
}

// A pop-up's browser goes while one of its dialogs is open, in each way it can: its page closes
// it (its own window.close() or its opener's w.close()), the user closes its window, or the user
// leaves the client. The dialog is answered first, as Cancel, but its loop is still running when
// the close is carried out; the browser's close completes once, after the loop has returned; the
// shell and the main browser carry on (or, leaving, close in order).
TEST_F(ShellTest, APopupGoesWhileEachOfItsDialogsIsOpenAndTheDialogGoesFirst)
{
    using Kind = SimEngine::DialogKind;
    const Kind kinds[] = { Kind::Alert, Kind::Confirm, Kind::Prompt, Kind::LeavePage,
                           Kind::Login, Kind::FileChooser, Kind::Print };
    enum class Way { PageCloses, UserClosesWindow, UserLeaves };
    for (const Kind kind : kinds) {
        for (const Way way : { Way::PageCloses, Way::UserClosesWindow, Way::UserLeaves }) {
            SCOPED_TRACE(::testing::Message() << "dialog " << int(kind) << ", way " << int(way));
            showWithBrowser();
            const ICefBrowserRef popup = sim.openPopup();
            const std::string id = std::to_string(popup->get_identifier());
            ASSERT_TRUE(sim.openDialog(popup, kind));
            // Leaving, the loops return by themselves, ahead of the main browser's close.
            const bool leaving = way == Way::UserLeaves;
            sim.holdDismissedDialogs = !leaving;
            switch (way) {
            case Way::PageCloses: sim.pageClose(popup); break;
            case Way::UserClosesWindow: sim.closePopupWindow(popup); break;
            case Way::UserLeaves:
                boxAnswer = mrYes;
                form->close();
                break;
            }
            ASSERT_TRUE(Settle());
            if (!leaving) {
                // Dismissed, its loop still on the engine's stack: the pop-up has not ended yet.
                EXPECT_TRUE(sim.dialogOpen(popup));
                ASSERT_EQ(sim.dialogOutcomes().size(), 1u);
                const auto whileHeld = sim.lifeEvents();
                EXPECT_EQ(std::count(whileHeld.begin(), whileHeld.end(), "closed " + id), 0);
                sim.returnDismissedDialogs();
                ASSERT_TRUE(Settle());
            }
            EXPECT_FALSE(sim.dialogOpen(popup));
            const auto outcomes = sim.dialogOutcomes();
            ASSERT_EQ(outcomes.size(), 1u);
            EXPECT_FALSE(outcomes[0].accepted);
            EXPECT_TRUE(outcomes[0].dismissed);
            const auto events = sim.lifeEvents();
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.front(), "dialog " + id);
            if (way == Way::UserLeaves) {
                // The exit question came once and the main browser closed in order.
                EXPECT_EQ(boxes.size(), 1u);
                EXPECT_TRUE(WaitFor([&] { return form->ClosingSequence1->FBrowserGone.load() && !form->isVisible(); }));
            } else {
                EXPECT_EQ(std::count(events.begin(), events.end(), "closed " + id), 1);
                // A browser on its way out opens no new dialog.
                EXPECT_FALSE(sim.openDialog(popup, kind));
                EXPECT_TRUE(form->isVisible());
                EXPECT_FALSE(form->ClosingSequence1->FBrowserGone);
                EXPECT_TRUE(form->Chromium1->BrowserReady());
                EXPECT_TRUE(boxes.empty());
            }
            for (const std::string& event : events)
                EXPECT_EQ(event.find("during"), std::string::npos) << event;
            form.reset();
            sim.reset();
            boxes.clear();
        }
    }
}
