// The shell window over the simulated engine: layout at start, browser creation and its retry,
// the loading overlay, caption, full screen, pop-ups, moves and menu loops.
#include "shell_fixture.h"

#include "shell/full_screen_hint.h"
#include "shell/shell_messages.h"
#include "site/start_address.h"

#include <QScreen>

#include <algorithm>
#include <thread>

TEST_F(ShellTest, StartsWithTheDesignedLayout)
{
    form = std::make_unique<TMiniBrowserFrm>();
    EXPECT_EQ(form->objectName(), "MiniBrowserFrm");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("saas云系统"));
    // The designed 1440 × 900, cut to the screen where it does not hold it (the offscreen screen is
    // 800 × 800; the window manager's frame is unknown before a window is shown).
    const QRect area = form->screen()->availableGeometry();
    EXPECT_EQ(form->size(), QSize(std::min(1440, area.width()), std::min(900, area.height())));
    EXPECT_EQ(form->font().family(), "Tahoma");
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_TRUE(form->NavControlPnl->isHidden());
    EXPECT_FALSE(form->NavControlPnl->isEnabled());
    EXPECT_EQ(form->ConfigBtn->text(), QStringLiteral("≡"));
    EXPECT_EQ(form->ConfigBtn->geometry(), QRect(40, 8, 25, 25));
    EXPECT_EQ(form->ConfigBtn->font().family(), "Arial");
    EXPECT_EQ(form->ConfigBtn->font().pixelSize(), 17);
    EXPECT_TRUE(form->ConfigBtn->font().bold());
    EXPECT_EQ(form->Panel1->text(), QStringLiteral("系统载入中,请稍候......"));
    EXPECT_EQ(form->Panel1->geometry(), QRect(151, 269, 1137, 361));
    EXPECT_EQ(form->Panel1->font().pixelSize(), 40);
    EXPECT_FALSE(form->Panel1->isHidden());
    EXPECT_EQ(form->Timer1->interval(), 300);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer2->interval(), 1000);
    EXPECT_TRUE(form->Timer2->isActive());
    EXPECT_EQ(form->Timer3->interval(), 500);
    EXPECT_FALSE(form->Timer3->isActive());
    EXPECT_FALSE(form->ClosingSequence1->FExitConfirmed);
    EXPECT_FALSE(form->ClosingSequence1->FBrowserGone);
    ASSERT_NE(form->DownloadQueue1->PendingOpenList, nullptr);
    // The overlay lies above the host; the start address is the browser's first address.
    EXPECT_GT(form->children().indexOf(form->Panel1), form->children().indexOf(form->CEFWindowParent1));
    EXPECT_EQ(form->Chromium1->InitialAddress, QString::fromStdString(StartURL));
    EXPECT_TRUE(form->Chromium1->InitialAddress.startsWith("http://api.quelmarsaas.example/regsaas?"));
}

TEST_F(ShellTest, CreatesTheBrowserWithTheStartAddressAndItsPreferences)
{
    showWithBrowser();
    const auto calls = sim.createCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].address, form->Chromium1->InitialAddress);
    const QVariantMap& prefs = calls[0].preferences;
    EXPECT_EQ(prefs.value("webrtc.ip_handling_policy").toString(), "disable_non_proxied_udp");
    // Compared as a QVariant and not through toBool(): a missing preference would also read as
    // false there, while an invalid QVariant differs from QVariant(false).
    EXPECT_EQ(prefs.value("webrtc.multiple_routes_enabled"), QVariant(false));
    EXPECT_EQ(prefs.value("webrtc.nonproxied_udp_enabled"), QVariant(false));
    EXPECT_EQ(prefs.value("proxy").toMap().value("mode").toString(), "direct");
    EXPECT_EQ(prefs.value("enable_do_not_track"), QVariant(true));
    // Created and fitted, the bar enabled but still hidden; the browser's window fills the host.
    EXPECT_TRUE(form->NavControlPnl->isHidden());
    // The view is a child of the host, so its geometry is in the host's coordinates and has to
    // equal rect(), which starts at (0, 0), and not the host's own geometry().
    EXPECT_EQ(sim.browserView()->geometry(), form->CEFWindowParent1->rect());
    form->resize(1000, 700);
    EXPECT_TRUE(WaitFor([&] { return sim.browserView()->geometry() == form->CEFWindowParent1->rect(); }));
}

TEST_F(ShellTest, RetriesCreationEvery300MsUntilTheEngineIsReady)
{
    sim.refuseCreateBrowser(3);
    form = std::make_unique<TMiniBrowserFrm>();
    form->show();
    EXPECT_EQ(sim.createAttempts(), 1);
    EXPECT_TRUE(form->Timer1->isActive());
    ASSERT_TRUE(WaitFor([&] { return form->Chromium1->BrowserReady(); }, 5000));
    EXPECT_EQ(sim.createAttempts(), 4);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(form->Panel1->isVisible());
    // Nothing on its way restarts the retry: with its timer stopped, no attempt can follow.
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(sim.createAttempts(), 4);
}

TEST_F(ShellTest, OverlayHides500MsAfterTheFirstLoadEndOfAnyFrameOrBrowser)
{
    struct Case {
        const char* name;
        bool fromPopup;
        bool mainFrame;
    };
    for (const Case& c : { Case { "main frame", false, true }, Case { "sub-frame", false, false },
                           Case { "pop-up", true, true } }) {
        SCOPED_TRACE(c.name);
        showWithBrowser();
        ICefBrowserRef source = c.fromPopup ? sim.openPopup() : browser();
        EXPECT_TRUE(form->Panel1->isVisible());
        sim.loadEnd(source, c.mainFrame);
        ASSERT_TRUE(WaitFor([&] { return form->Timer3->isActive(); }));
        // Later load ends do not restart the countdown: with frames that keep loading, one after
        // another, the overlay still goes on the first one's time.
        ASSERT_TRUE(WaitFor([&] {
            sim.loadEnd(source, c.mainFrame);
            return form->Panel1->isHidden();
        }));
        EXPECT_FALSE(form->Timer3->isActive());
        // Hidden for good.
        sim.loadEnd(source, c.mainFrame);
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(form->Timer3->isActive());
        EXPECT_TRUE(form->Panel1->isHidden());
        form.reset();
        sim.reset();
    }
}

TEST_F(ShellTest, CaptionFollowsTheMainBrowsersTitleOnly)
{
    showWithBrowser();
    sim.titleChange(browser(), QStringLiteral("业务首页"));
    EXPECT_TRUE(WaitFor([&] { return form->windowTitle() == QStringLiteral("业务首页"); }));
    // The pop-up's title comes last, so that it would be the one the caption's next turn shows.
    sim.titleChange(browser(), QString());
    sim.titleChange(sim.openPopup(), QStringLiteral("pop-up page"));
    EXPECT_TRUE(WaitFor([&] { return form->windowTitle() == QStringLiteral("saas云系统"); }));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(form->CaptionUpdateWaiting());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("saas云系统"));
}

// Counts the window's caption changes.
class CaptionChanges : public QObject {
public:
    explicit CaptionChanges(QWidget* window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::WindowTitleChange;
        return false;
    }
};

TEST_F(ShellTest, ATitleFloodReachesTheCaptionAFewTimesAndTheLastTitleWins)
{
    showWithBrowser();
    const CaptionChanges changes(form.get());
    // The first title after a quiet spell shows at once.
    sim.titleChange(browser(), QStringLiteral("first"));
    EXPECT_TRUE(WaitFor([&] { return form->windowTitle() == "first"; }));
    EXPECT_EQ(changes.count, 1);
    for (int i = 0; i < 2000; ++i)
        sim.titleChange(browser(), QString::number(i));
    EXPECT_TRUE(WaitFor([&] { return form->windowTitle() == "1999"; }));
    // A few a second (the flood is raised within moments): nowhere near one a title.
    EXPECT_LT(changes.count, 50);
    // Nothing older follows it: no title is on its way or held for the caption's next turn.
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(form->CaptionUpdateWaiting());
    EXPECT_EQ(form->windowTitle(), "1999");
}

TEST_F(ShellTest, FullScreenIsTheWindowSystemsAndLeavingItRestoresThePlaceAndShowsTheBar)
{
    showWithBrowser();
    TCEFWindowParent* host = form->CEFWindowParent1;
    QWidget* view = sim.browserView();
    sim.addressChange(browser(), QStringLiteral("http://xn--fiqs8s.example/report"));
    // The window's first move is taken for the window manager's framing, which fits it once.
    form->move(form->pos() + QPoint(1, 0));
    ASSERT_TRUE(Settle());
    form->setGeometry(30, 40, 600, 400);
    ASSERT_TRUE(WaitFor([&] { return form->geometry() == QRect(30, 40, 600, 400); }));
    const QRect before = form->geometry();

    sim.fullScreen(browser(), true);
    ASSERT_TRUE(WaitFor([&] { return form->isFullScreen(); }));
    EXPECT_TRUE(form->NavControlPnl->isHidden());
    // The page's host, as it is resolved, and the way out, over the page.
    ASSERT_TRUE(form->FullScreenHint1);
    EXPECT_FALSE(form->FullScreenHint1->isHidden());
    EXPECT_EQ(form->FullScreenHint1->Host(), QStringLiteral("xn--fiqs8s.example"));

    sim.fullScreen(browser(), false);
    ASSERT_TRUE(WaitFor([&] { return !form->isFullScreen() && form->isVisible(); }));
    EXPECT_FALSE(form->isMaximized());
    EXPECT_TRUE(WaitFor([&] { return form->geometry() == before; })) << "back where it was";
    EXPECT_TRUE(form->FullScreenHint1->isHidden());
    EXPECT_TRUE(form->NavControlPnl->isVisible());
    EXPECT_TRUE(form->NavControlPnl->isEnabled());
    EXPECT_EQ(form->CEFWindowParent1->height(), form->height() - 41);
    // The host and the browser's window in it were never re-created or closed.
    EXPECT_EQ(form->CEFWindowParent1, host);
    EXPECT_EQ(sim.browserView(), view);
    EXPECT_EQ(view->parentWidget(), host);
    EXPECT_TRUE(form->Chromium1->BrowserReady());
    EXPECT_TRUE(sim.closeRequests().empty());

    // From a maximised window, leaving ends in the normal state; the bar stays once shown and
    // entering full screen again hides it again.
    form->showMaximized();
    ASSERT_TRUE(WaitFor([&] { return form->isMaximized(); }));
    sim.fullScreen(browser(), true);
    EXPECT_TRUE(WaitFor([&] { return form->isFullScreen() && form->NavControlPnl->isHidden(); }));
    sim.fullScreen(browser(), false);
    EXPECT_TRUE(WaitFor([&] { return !form->isFullScreen() && !form->isMaximized(); }));
}

TEST_F(ShellTest, PopupsGetTheApplicationIconAndNeverTouchTheShell)
{
    showWithBrowser();
    ICefBrowserRef popup = sim.openPopup();
    EXPECT_NE(popup->get_identifier(), browser()->get_identifier());
    const auto icons = sim.iconCalls();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].window, popup->get_window_handle());
    EXPECT_TRUE(icons[0].hasIcon);
    EXPECT_EQ(icons[0].thread, sim.uiThread().id());
    sim.fullScreen(popup, true);
    sim.titleChange(popup, "pop-up");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(form->NavControlPnl->isHidden());
    EXPECT_FALSE(form->isFullScreen());
    EXPECT_FALSE(form->CaptionUpdateWaiting());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("saas云系统"));
}

TEST_F(ShellTest, MovesReachTheEngineOnlyOnceTheBrowserExists)
{
    sim.refuseCreateBrowser(1000);
    form = std::make_unique<TMiniBrowserFrm>();
    form->show();
    form->move(form->pos() + QPoint(30, 20));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(sim.movedNotifications(), 0);
    form.reset();
    sim.reset();

    showWithBrowser();
    const int before = sim.movedNotifications();
    form->move(form->pos() + QPoint(30, 20));
    EXPECT_TRUE(WaitFor([&] { return sim.movedNotifications() > before; }));
}

TEST_F(ShellTest, MenuLoopsOfTheWindowBracketTheEnginesModalLoop)
{
    showWithBrowser();
    PostMessage(form.get(), WM_ENTERMENULOOP, 1, 0); // a shortcut-menu call: no call
    PostMessage(form.get(), WM_ENTERMENULOOP, 0, 0);
    PostMessage(form.get(), WM_EXITMENULOOP, 1, 0);
    PostMessage(form.get(), WM_EXITMENULOOP, 0, 0);
    // Four messages lead to two calls: those with a wParam of 1 are dropped on entering and on
    // leaving alike, which keeps the calls in pairs.
    ASSERT_TRUE(WaitFor([&] { return sim.modalLoopCalls().size() == 2; }));
    EXPECT_EQ(sim.modalLoopCalls(), (std::vector<bool> { true, false }));
}

TEST_F(ShellTest, EventsOfTheMainBrowserAfterClosingBeganAreIgnored)
{
    showWithBrowser();
    ICefBrowserRef main = browser();
    boxAnswer = mrYes;
    form->close();
    ASSERT_TRUE(WaitFor([&] { return !form->Chromium1->BrowserReady(); }));
    sim.titleChange(main, "late title");
    sim.fullScreen(main, false);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(form->CaptionUpdateWaiting());
    EXPECT_NE(form->windowTitle(), "late title");
    EXPECT_TRUE(form->NavControlPnl->isHidden());
}
