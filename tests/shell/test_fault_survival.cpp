// Surviving faults over the simulated engine: a renderer that dies, a first load that hears
// nothing, a signal or the session's end, a download stopped by a fault.
#include "shell_fixture.h"

#include "engine/partial_download.h"

#include <QMessageBox>

#include "app/termination_signals.h"

#include <QFile>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

class FaultTest : public ShellTest {
protected:
    void showFast()
    {
        showWithBrowser();
        form->RendererRecovery1->ReloadDelayMs = 50;
        form->FirstLoadWatch1->FirstLoadResponseLimitMs = 200;
    }
};

// ^Renderer crash

TEST_F(FaultTest, ACrashedPageReloadsAfterAPauseThreeTimesThenTheOwnPageAndCountsAnew)
{
    showFast();
    const int id = browser()->get_identifier();
    form->RendererRecovery1->ReloadDelayMs = 300;
    sim.renderProcessTerminated(browser(), TS_PROCESS_WAS_KILLED);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(sim.reloads().empty()) << "the reload waits for its pause";
    ASSERT_TRUE(WaitFor([&] { return sim.reloads().size() == 1; }));
    form->RendererRecovery1->ReloadDelayMs = 50;
    for (TCefTerminationStatus status : { TS_PROCESS_CRASHED, TS_PROCESS_OOM })
        sim.renderProcessTerminated(browser(), status);
    ASSERT_TRUE(WaitFor([&] { return sim.reloads().size() == 3; }));
    EXPECT_EQ(sim.reloads(), (std::vector<int> { id, id, id }));

    sim.renderProcessTerminated(browser(), TS_ABNORMAL_TERMINATION);
    ASSERT_TRUE(WaitFor([&] { return sim.htmlCalls().size() == 1; }));
    ASSERT_TRUE(WaitForTimersDueWithin(form->RendererRecovery1->ReloadDelayMs));
    EXPECT_EQ(sim.reloads().size(), 3u);
    const SimEngine::HtmlCall page = sim.htmlCalls().front();
    EXPECT_EQ(page.browserId, id);
    EXPECT_TRUE(page.html.contains(QStringLiteral("重新载入")));
    // The button leads to the address the browser showed.
    EXPECT_TRUE(page.html.contains(QStringLiteral("href=\"") + sim.currentAddress().toHtmlEscaped() + "\""))
        << page.html.toStdString();

    // The page starts the count anew, and everything else still works: the question still asks.
    sim.renderProcessTerminated(browser(), TS_PROCESS_CRASHED);
    ASSERT_TRUE(WaitFor([&] { return sim.reloads().size() == 4; }));
    boxAnswer = mrNo;
    EXPECT_FALSE(form->close());
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(FaultTest, APopupsCrashIsHandledInThePopupAndACloseTriggersNothing)
{
    showFast();
    ICefBrowserRef popup = sim.openPopup();
    for (int i = 0; i < 4; ++i)
        sim.renderProcessTerminated(popup, TS_PROCESS_CRASHED);
    ASSERT_TRUE(WaitFor([&] { return sim.htmlCalls().size() == 1 && sim.reloads().size() == 3; }));
    EXPECT_EQ(sim.htmlCalls().front().browserId, popup->get_identifier());
    EXPECT_EQ(sim.reloads(), std::vector<int>(3, popup->get_identifier()));

    // Once leaving is decided, a renderer's end is part of the close.
    boxAnswer = mrYes;
    form->close();
    sim.renderProcessTerminated(browser(), TS_PROCESS_WAS_KILLED);
    ASSERT_TRUE(WaitForTimersDueWithin(form->RendererRecovery1->ReloadDelayMs));
    EXPECT_EQ(sim.reloads().size(), 3u);
    EXPECT_EQ(sim.htmlCalls().size(), 1u);
}

TEST_F(FaultTest, AReloadDueWhenLeavingIsDecidedIsDropped)
{
    showFast();
    form->RendererRecovery1->ReloadDelayMs = 300;
    sim.renderProcessTerminated(browser(), TS_PROCESS_WAS_KILLED);
    // The crash has reached the window and its reload waits for its pause.
    ASSERT_TRUE(Settle());
    form->CloseWithoutQuestion();
    ASSERT_TRUE(WaitForTimersDueWithin(form->RendererRecovery1->ReloadDelayMs));
    EXPECT_TRUE(sim.reloads().empty());
}

// ^First load without an answer

TEST_F(FaultTest, ALoadWithoutAnAnswerIsGivenUpAsTimedOutAndTheNextHostTriedUntilTheServiceAnswers)
{
    showFast();
    const QString start = sim.currentAddress();
    sim.loadingStateChange(browser(), true);
    ASSERT_TRUE(WaitFor([&] { return !sim.abandonedLoads().empty(); }, 2000));
    EXPECT_EQ(sim.abandonedLoads(), std::vector<int> { ERR_TIMED_OUT });
    // The failover takes it as any failed load: the next host on the ring, path and query kept.
    ASSERT_TRUE(WaitFor([&] { return sim.navigations().size() == 1; }));
    const QString next = sim.navigations().front().address;
    EXPECT_NE(next, start);
    EXPECT_EQ(next.section('/', 3), start.section('/', 3));

    // A failed load is no answer: the next host may be silent too, and is given up the same way.
    sim.loadingStateChange(browser(), true);
    ASSERT_TRUE(WaitFor([&] { return sim.abandonedLoads().size() == 2; }, 2000));
    ASSERT_TRUE(WaitFor([&] { return sim.navigations().size() == 2; }));

    // Once a server has answered, loads have no limit: long requests are the service's business.
    sim.loadEnd(browser(), true, 200);
    sim.loadingStateChange(browser(), true);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(WaitForTurnOf(form->FirstLoadWatch1->Timer4));
    EXPECT_EQ(sim.abandonedLoads().size(), 2u);
    EXPECT_EQ(sim.navigations().size(), 2u);
}

TEST_F(FaultTest, AnAnswerOrAnEndBeforeTheLimitLeavesTheLoadAlone)
{
    showFast();
    sim.loadingStateChange(browser(), true);
    sim.loadStart(browser());
    // A pop-up's load is not the first load.
    sim.loadingStateChange(sim.openPopup(), true);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(WaitForTurnOf(form->FirstLoadWatch1->Timer4));
    // A redirect starts a new load: the limit counts from there, and an end stops it.
    sim.loadingStateChange(browser(), true);
    ASSERT_TRUE(Settle());
    sim.loadingStateChange(browser(), false);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(WaitForTurnOf(form->FirstLoadWatch1->Timer4));
    EXPECT_TRUE(sim.abandonedLoads().empty());
    EXPECT_TRUE(sim.navigations().empty());
}

// ^Signals and the session's end

TEST_F(FaultTest, CloseWithoutQuestionClosesTheBrowserInOrderAndThenTheWindow)
{
    showFast();
    form->CloseWithoutQuestion();
    form->CloseWithoutQuestion(); // a second request changes nothing
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(sim.closeRequests(), std::vector<bool> { true });
    ASSERT_TRUE(WaitFor([&] { return form->ClosingSequence1->FBrowserGone.load() && !form->isVisible(); }));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FaultTest, CloseWithoutQuestionBeforeTheBrowserExistsEndsAtOnce)
{
    sim.refuseCreateBrowser(3);
    form = std::make_unique<TMiniBrowserFrm>();
    form->show();
    form->CloseWithoutQuestion();
    EXPECT_TRUE(form->ClosingSequence1->FBrowserGone);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FaultTest, ACloseWhileTheBrowserWaitsForTheEnginesStartCancelsItAndEndsAtOnce)
{
    sim.deferCreation = true;
    form = std::make_unique<TMiniBrowserFrm>();
    form->show();
    ASSERT_TRUE(sim.creationWaiting());
    form->CloseWithoutQuestion();
    EXPECT_TRUE(form->ClosingSequence1->FBrowserGone);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(sim.cancelledCreations(), 1);
    // The engine's start that follows makes no browser.
    sim.completeDeferredCreation();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(sim.createCalls().empty());
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(boxes.empty());
}

TEST(TerminationSignals, EachSignalBecomesOneCallOnTheMainThread)
{
    for (int number : { SIGTERM, SIGINT, SIGHUP }) {
        int calls = 0;
        TerminationSignals watcher([&] { ++calls; });
        ASSERT_EQ(::raise(number), 0);
        EXPECT_TRUE(WaitFor([&] { return calls == 1; })) << number;
    }
}

TEST(TerminationSignalsDeathTest, ASecondSignalDuringTheCloseEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool closing = false;
            // The close takes its time: it never finishes here.
            TerminationSignals watcher([&] { closing = true; });
            ::raise(SIGTERM);
            WaitFor([&] { return closing; });
            ::raise(SIGTERM);
            // At once: by the time the loop has run what the signal set going, the process is gone.
            Settle();
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST(TerminationSignalsDeathTest, ASecondSignalEndsTheProcessWhileTheMainThreadIsBusy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TerminationSignals watcher([] {});
            ::raise(SIGTERM);
            // The main thread does not come back to its loop: the second signal alone decides.
            ::raise(SIGINT);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

TEST(TerminationSignals, ActionsInForceBeforeComeBackAndAnInheritedIgnoreStays)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction own {};
    own.sa_handler = [](int) {};
    struct sigaction hupBefore {}, intBefore {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &hupBefore), 0); // as under nohup
    ASSERT_EQ(::sigaction(SIGINT, &own, &intBefore), 0);
    {
        int calls = 0;
        TerminationSignals watcher([&] { ++calls; });
        ::raise(SIGHUP); // the terminal has closed
        // A handled signal is in the socket once raise() returns: the loop's next round reads it.
        ASSERT_TRUE(Settle());
        EXPECT_EQ(calls, 0);
        ::raise(SIGTERM);
        EXPECT_TRUE(WaitFor([&] { return calls == 1; }));
    }
    struct sigaction hup {}, interrupt {};
    ::sigaction(SIGHUP, &hupBefore, &hup);
    ::sigaction(SIGINT, &intBefore, &interrupt);
    EXPECT_EQ(hup.sa_handler, SIG_IGN);
    EXPECT_EQ(interrupt.sa_handler, own.sa_handler);
}

TEST(TerminationSignals, TheSessionsEndClosesInOrderWithoutTheQuitOfEveryWindow)
{
    int calls = 0;
    TerminationSignals watcher([&] { ++calls; });
    QWidget window;
    window.show();
    // The session manager's last word to the application before the session ends.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(window.isVisible()) << "the client's own close takes the windows down";
}

// ^Failed downloads

class FailedDownloadTest : public FaultTest {
protected:
    QString folder; // the test's own, beside its runtime folder

    void SetUp() override
    {
        FaultTest::SetUp();
        folder = QString::fromStdString(DownloadQueue::DownloadFolder());
        showFast();
    }

    // Starts a download and writes part of it, as the engine does before the fault.
    std::u16string startPartly(const QString& name)
    {
        SimDownloadItem item;
        const auto answer = sim.beforeDownload(browser(), &item, name);
        QFile partial(partialOf(answer.path));
        partial.open(QIODevice::WriteOnly);
        partial.write("part");
        return answer.path;
    }

    static QString partialOf(const std::u16string& path)
    {
        return QString::fromStdString(PartialDownloadPath(QString::fromStdU16String(path).toStdString()));
    }

    void interrupt(const std::u16string& path, int reason)
    {
        SimDownloadItem item;
        item.interrupted = true;
        item.interruptReason = reason;
        item.fullPath = path;
        sim.downloadUpdated(browser(), item);
    }

    QList<QMessageBox*> failureBoxes() const
    {
        return form->findChildren<QMessageBox*>(QStringLiteral("DownloadFailureBox"));
    }
};

TEST_F(FailedDownloadTest, AFaultRemovesThePartReleasesTheNameAndTellsTheUserOnce)
{
    std::vector<std::string> opened;
    form->DownloadQueue1->OpenFinishedDownload = [&](const std::string& path) { opened.push_back(path); };
    const std::u16string path = startPartly(QStringLiteral("报表.pdf"));
    interrupt(path, 3);
    interrupt(path, 3); // a later report of the same download
    ASSERT_TRUE(WaitFor([&] { return !failureBoxes().empty(); }));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(failureBoxes().size(), 1);
    EXPECT_EQ(failureBoxes()[0]->text(), QStringLiteral("下载失败\n报表.pdf\n磁盘空间不足\n") + folder);
    EXPECT_EQ(failureBoxes()[0]->windowTitle(), QStringLiteral("下载失败"));
    EXPECT_FALSE(QFile::exists(partialOf(path)));

    // The next download of that name gets it; nothing was opened.
    SimDownloadItem item;
    EXPECT_EQ(sim.beforeDownload(browser(), &item, QStringLiteral("报表.pdf")).path, path);
    form->Timer2Timer();
    EXPECT_TRUE(opened.empty());
}

TEST_F(FailedDownloadTest, AnEndThatIsNoFaultReleasesTheNameWithoutABox)
{
    const std::u16string path = startPartly(QStringLiteral("a.txt"));
    interrupt(path, 41); // the client is shutting down
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(failureBoxes().empty());
    EXPECT_FALSE(QFile::exists(partialOf(path)));
    SimDownloadItem item;
    EXPECT_EQ(sim.beforeDownload(browser(), &item, QStringLiteral("a.txt")).path, path);
}

} // namespace
