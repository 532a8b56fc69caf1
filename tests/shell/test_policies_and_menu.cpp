// Key, context-menu, certificate, failover and resource handlers on the engine's threads, and
// the settings menu's handlers.
#include "shell_fixture.h"

#include "site/failover.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>

// Drives the shell window against the simulated engine: a test puts a browser up, raises an engine
// event or calls a menu handler, then compares what the simulation or the window recorded. Engine
// events go in through sim, with a pop-up often sent the same event as the main browser to show
// where the two are treated differently. The window is reached through form, and message boxes are
// collected in boxes. Results that cross from the engine's threads to the window are awaited with
// WaitFor, and Settle lets queued work finish before a test claims that nothing happened.
TEST_F(ShellTest, ContextMenusOfTheMainBrowserLoseTheirFirstFiveEntries)
{
    showWithBrowser();
    for (int count = 0; count <= 7; ++count) {
        SCOPED_TRACE(count);
        std::vector<std::u16string> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back(u"entry " + QString::number(i).toStdU16String());
        const auto left = sim.contextMenu(browser(), entries);
        // With 7 entries, "entry 5" and "entry 6" are left; with 5 or fewer the expected menu is
        // empty. The size test also keeps begin() + 5 from running past the end of a shorter list.
        const auto expected = count > 5 ? std::vector<std::u16string>(entries.begin() + 5, entries.end())
                                        : std::vector<std::u16string>();
        EXPECT_EQ(left, expected);
        // The pop-up gets the same entries, so a list that comes back whole shows that the
        // trimming depends on which browser asks.
        EXPECT_EQ(sim.contextMenu(sim.openPopup(), entries), entries);
    }
}

TEST_F(ShellTest, CertificateErrorsAreRefusedAndLoggedForEveryBrowser)
{
    showWithBrowser();
    EXPECT_FALSE(sim.certificateError(browser(), -202, "https://api.quelmarsaas.example/regsaas"));
    EXPECT_FALSE(sim.certificateError(sim.openPopup(), -200, "https://x.example/"));
    const auto logs = sim.logLines();
    // Stops the test before logs is indexed if a line is missing or an extra one was written.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].text, "Certificate error code:-202 - URL:https://api.quelmarsaas.example/regsaas");
    EXPECT_EQ(logs[0].severity, 2);
    EXPECT_EQ(logs[1].text, "Certificate error code:-200 - URL:https://x.example/");
}

TEST_F(ShellTest, KeyEventsFlagF12AndReportItHandledOnlyWithItsWindowMessage)
{
    showWithBrowser();
    TCefKeyEvent f12;
    f12.kind = KEYEVENT_KEYDOWN;
    f12.windows_key_code = VK_F12;
    TMsg keyDown { 0, WM_KEYDOWN, VK_F12, 1 };
    const auto pre = sim.preKeyEvent(browser(), f12, keyDown);
    EXPECT_TRUE(pre.isKeyboardShortcut);
    EXPECT_FALSE(pre.result);
    EXPECT_TRUE(sim.keyEvent(browser(), f12, keyDown));
    // Same key event as the call before, but with no window message: the message alone decides
    // whether the key is reported as handled.
    EXPECT_FALSE(sim.keyEvent(browser(), f12, std::nullopt));
    EXPECT_FALSE(sim.preKeyEvent(sim.openPopup(), std::nullopt, keyDown).isKeyboardShortcut);
}

TEST_F(ShellTest, TheApplicationHookDropsF12InTheShellsOwnWindows)
{
    showWithBrowser();
    struct Recorder : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
                ++keys;
            return false;
        }
    } recorder;
    // Qt runs filters on the application object before those on the receiver, so a key dropped by
    // an application-wide hook never reaches this recorder. The recorder returns false and so
    // changes nothing itself.
    form->ConfigBtn->installEventFilter(&recorder);
    for (auto modifiers : { Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier }) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F12, modifiers);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F12, modifiers);
        QApplication::sendEvent(form->ConfigBtn, &press);
        QApplication::sendEvent(form->ConfigBtn, &release);
    }
    // Three modifiers with a press and a release make six events, and none may arrive.
    EXPECT_EQ(recorder.keys, 0);
    // Alt+F12 comes as a system key and F11 is not F12: both pass.
    QKeyEvent altF12(QEvent::KeyPress, Qt::Key_F12, Qt::AltModifier);
    QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    QApplication::sendEvent(form->ConfigBtn, &altF12);
    QApplication::sendEvent(form->ConfigBtn, &f11);
    EXPECT_EQ(recorder.keys, 2);
    // Keys aimed at the browser's window belong to the engine's key events.
    int browserKeys = 0;
    struct Counter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++*count;
            return false;
        }
    } counter;
    // The pointer has no initial value, so it must be set before the filter is installed and can
    // receive a key.
    counter.count = &browserKeys;
    sim.browserView()->installEventFilter(&counter);
    QKeyEvent pageF12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
    QApplication::sendEvent(sim.browserView(), &pageF12);
    EXPECT_EQ(browserKeys, 1);
}

TEST_F(ShellTest, LoadErrorsSwitchTheFailedBrowserToTheNextHostOnTheEngineThread)
{
    showWithBrowser();
    // The count outlives a single window or browser, so it is zeroed here to make the totals below
    // exact, and again at the end so that later tests don't start with switches already used.
    LoadErrorCount = 0;
    const int mainId = browser()->get_identifier();
    sim.loadError(browser(), false, -102, "ERR_CONNECTION_REFUSED", "http://www1.quelmarsaas.example/a?b=1#c");
    // A pop-up's failed load goes to the backup in the pop-up: the main page, and whatever the
    // user has typed in it, stays.
    const ICefBrowserRef popup = sim.openPopup();
    // The host moves from www1 to www2 while the path and query are kept; the case above also
    // carries the fragment over.
    sim.loadError(popup, true, -102, "", "http://www1.quelmarsaas.example/report?id=7");
    // A host outside the site still leads to a navigation in the pop-up, but to an empty address,
    // and it uses up one of the counted switches.
    sim.loadError(popup, true, -105, "", "http://elsewhere.example/");
    const auto navigations = sim.navigations();
    ASSERT_EQ(navigations.size(), 3u);
    EXPECT_EQ(navigations[0].address, "http://www2.quelmarsaas.example/a?b=1#c");
    EXPECT_EQ(navigations[0].browserId, mainId);
    EXPECT_EQ(navigations[0].thread, sim.uiThread().id());
    EXPECT_EQ(navigations[1].address, "http://www2.quelmarsaas.example/report?id=7");
    EXPECT_EQ(navigations[1].browserId, popup->get_identifier());
    EXPECT_EQ(navigations[2].address, "");
    EXPECT_EQ(navigations[2].browserId, popup->get_identifier());
    EXPECT_EQ(sim.currentAddress(), "http://www2.quelmarsaas.example/a?b=1#c");
    // The switches are the run's, whichever browser used them.
    EXPECT_EQ(LoadErrorCount, 3);
    for (int i = 0; i < 3; ++i)
        sim.loadError(browser(), true, -102, "", "http://api.quelmarsaas.example/");
    // Three navigations came before these three errors, yet the total is 5, not 6: the first two
    // errors still navigate and the last one no longer does.
    EXPECT_EQ(sim.navigations().size(), 5u);
    LoadErrorCount = 0;
}

TEST_F(ShellTest, ResourceLoadsPassUnchangedOnTheIoThread)
{
    showWithBrowser();
    EXPECT_EQ(sim.beforeResourceLoad(browser(), "http://api.quelmarsaas.example/x.js"), RV_CONTINUE);
    EXPECT_FALSE(sim.resourceResponse(browser(), "http://api.quelmarsaas.example/x.js", 200));
}

TEST_F(ShellTest, ZoomWalksTheSixteenStepsAndStopsAtBothEnds)
{
    form = std::make_unique<TMiniBrowserFrm>();
    // Not ready yet: nothing moves.
    form->Inczoom1Click();
    EXPECT_EQ(form->Chromium1->ZoomIndex(), 6);
    // The window that was never shown is destroyed first, so the steps counted below come from the
    // new window alone.
    form.reset();
    showWithBrowser();
    // From index 6, nine steps reach 15 and the other three change nothing.
    for (int i = 0; i < 12; ++i)
        form->Inczoom1Click();
    EXPECT_EQ(form->Chromium1->ZoomIndex(), 15);
    // Fifteen steps lead from 15 down to 0; the last five are spent at the bottom.
    for (int i = 0; i < 20; ++i)
        form->Deczoom1Click();
    EXPECT_EQ(form->Chromium1->ZoomIndex(), 0);
    form->Resetzoom1Click();
    EXPECT_EQ(form->Chromium1->ZoomIndex(), 6);
    const auto levels = sim.zoomLevels();
    // Only steps that move the index reach the engine: 9 up, 15 down and 1 reset give 25 levels,
    // although 33 clicks were made.
    ASSERT_EQ(levels.size(), 9u + 15u + 1u);
    // A level is the logarithm of the zoom factor to base 1.2, so 500 % is about 8.83 and 25 %
    // about -7.60. Index 8 is the ninth step up and index 23 (9 + 14) the fifteenth step down.
    EXPECT_NEAR(levels[8], std::log(5.0) / std::log(1.2), 1e-9); // 500 %
    EXPECT_NEAR(levels[23], std::log(0.25) / std::log(1.2), 1e-9); // 25 %
    EXPECT_DOUBLE_EQ(levels.back(), 0.0);
}

TEST_F(ShellTest, PrintToPdfAsksForAFileAndReportsTheResult)
{
    showWithBrowser();
    SaveDialogRequest asked;
    QString answer;
    // Both locals are captured by reference: asked keeps the latest request, and changing answer
    // steers the next dialog without setting a new handler. An empty answer stands for a cancelled
    // dialog.
    TSaveDialog::SetHandler([&](const SaveDialogRequest& request) {
        asked = request;
        return answer;
    });
    form->PrintinPDF1Click(); // cancelled
    EXPECT_TRUE(sim.pdfCalls().empty());
    // A page without a title is offered under its host's name, in a folder the user can write.
    const QFileInfo offered(asked.fileName);
    EXPECT_EQ(offered.fileName(), QUrl(sim.currentAddress()).host() + QStringLiteral(".pdf"));
    EXPECT_TRUE(QFileInfo(offered.path()).isWritable()) << offered.path().toStdString();
    EXPECT_EQ(asked.defaultExtension, "pdf");
    EXPECT_EQ(asked.filter, "PDF files (*.pdf *.PDF)");

    QTemporaryDir dir;
    // Given without an extension on purpose: the path handed to the engine must come out as
    // page.pdf.
    answer = dir.filePath("page");
    form->PrintinPDF1Click();
    const auto calls = sim.pdfCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, dir.filePath("page.pdf"));
    EXPECT_EQ(calls[0].url, sim.currentAddress());
    EXPECT_EQ(calls[0].title, sim.currentAddress()) << "a page without a title gives its address";
    EXPECT_EQ(calls[0].settings.page_width, 0);
    EXPECT_FALSE(calls[0].settings.backgrounds_enabled);
    EXPECT_FALSE(calls[0].settings.header_footer_enabled);
    // The last name is offered next time.
    answer.clear();
    // The empty answer cancels again, so this click only records the offered name and adds no PDF
    // call; the count is therefore 2, not 3, after the next one.
    form->PrintinPDF1Click();
    EXPECT_EQ(asked.fileName, dir.filePath("page.pdf"));
    // The PDF carries the page's own title.
    sim.titleChange(browser(), QStringLiteral("月度报表"));
    // The title reaches the window some time after the engine raises it, and a click made too
    // early could still use the address as the title.
    ASSERT_TRUE(WaitFor([&] { return form->windowTitle() == QStringLiteral("月度报表"); }));
    answer = dir.filePath("report.pdf");
    form->PrintinPDF1Click();
    ASSERT_EQ(sim.pdfCalls().size(), 2u);
    EXPECT_EQ(sim.pdfCalls()[1].title, QStringLiteral("月度报表"));
    EXPECT_EQ(sim.pdfCalls()[1].url, sim.currentAddress());

    SetApplicationTitle(QStringLiteral("Quelmarsaas云系统"));
    sim.pdfFinished(true);
    sim.pdfFinished(false);
    ASSERT_TRUE(WaitFor([&] { return boxes.size() == 2; }));
    EXPECT_EQ(boxes[0].text, "The PDF file was generated successfully");
    EXPECT_EQ(boxes[1].text, "There was a problem generating the PDF file.");
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Quelmarsaas云系统"));
    EXPECT_EQ(boxes[0].icon, MessageBoxRequest::Icon::None);
    ASSERT_EQ(boxes[0].buttons.size(), 1);
    EXPECT_EQ(boxes[0].buttons[0].text, QStringLiteral("确定"));
}

TEST_F(ShellTest, PrintAndPdfDoNothingWithoutAReadyBrowser)
{
    // The retry timer runs every 300 ms, so 1000 refusals outlast the test by minutes and no
    // browser becomes ready during it.
    sim.refuseCreateBrowser(1000);
    form = std::make_unique<TMiniBrowserFrm>();
    form->show();
    bool dialogShown = false;
    TSaveDialog::SetHandler([&](const SaveDialogRequest&) {
        dialogShown = true;
        return QStringLiteral("/tmp/never.pdf");
    });
    form->Print1Click();
    form->PrintinPDF1Click();
    // The file is asked for even with no browser; it is the PDF call after the dialog that is left
    // out.
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(sim.printCalls(), 0);
    EXPECT_TRUE(sim.pdfCalls().empty());
}

TEST_F(ShellTest, MemoryInfoShowsTheFourFiguresInTheInformationBox)
{
    showWithBrowser();
    form->Memoryinfo1Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("信息"));
    EXPECT_EQ(boxes[0].icon, MessageBoxRequest::Icon::Information);
    const QStringList lines = boxes[0].text.split("\r\n");
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("Total memory used by this application : "));
    EXPECT_TRUE(lines[3].endsWith(" %"));
    // This process alone is well above 1 MiB.
    EXPECT_GT(lines[0].section(' ', -2, -2).toLongLong(), 1);
}

TEST_F(ShellTest, TheSettingsMenuHasItsItemsInOrder)
{
    form = std::make_unique<TMiniBrowserFrm>();
    QStringList shown;
    // Separators are written as "-", so one comparison covers the texts, the grouping and the
    // order.
    for (QAction* action : form->SettingsMenu1->PopupMenu1->actions())
        shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(shown, (QStringList { "DevTools", "-", "Print", "Print to PDF", "-", "Zoom", "-", "Memory info..." }));
    QStringList zoom;
    for (QAction* action : form->SettingsMenu1->Zoom1->actions())
        zoom << action->text();
    EXPECT_EQ(zoom, (QStringList { "Inc zoom", "Dec zoom", "Reset zoom" }));
    for (QAction* action : form->SettingsMenu1->PopupMenu1->actions()) {
        EXPECT_TRUE(action->isEnabled());
        EXPECT_TRUE(action->shortcut().isEmpty());
    }
    // DevTools does nothing.
    form->SettingsMenu1->DevTools1->trigger();
    // Gives anything the action might have queued the time to show up before its absence is
    // checked.
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(sim.printCalls(), 0);
}

TEST_F(ShellTest, TheSettingsButtonOpensTheMenuAtItsBottomLeftCorner)
{
    showWithBrowser();
    // Small enough that the menu fits the offscreen screen where it is asked to open; leaving
    // full screen brings the window back there. (The window's first move is taken for the window
    // manager's framing, which fits the window once.)
    form->move(form->pos() + QPoint(1, 0));
    ASSERT_TRUE(Settle());
    form->setGeometry(0, 0, 500, 400);
    // The bar shows once the page has left full screen.
    sim.fullScreen(browser(), true);
    sim.fullScreen(browser(), false);
    ASSERT_TRUE(WaitFor([&] { return form->ConfigBtn->isVisible(); }));
    // The bar can be visible before the window has its old place back; a left edge below 500 puts
    // the panel within the restored 500-pixel width.
    ASSERT_TRUE(WaitFor([&] { return form->ConfigPnl->mapToGlobal(QPoint(0, 0)).x() < 500; }));
    // Where the menu shows, and then closed from its own loop.
    struct ShowWatcher : QObject {
        QPoint openedAt { -1, -1 };
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show) {
                // The cast holds because this watcher is installed on the popup menu and nothing
                // else.
                auto* menu = static_cast<QMenu*>(watched);
                openedAt = menu->pos();
                // Queued, so that the menu finishes showing and is closed from its own event loop.
                // Without the close, click() below would not return, as it waits for that loop to
                // end.
                QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
            }
            return false;
        }
    } watcher;
    form->SettingsMenu1->PopupMenu1->installEventFilter(&watcher);
    form->ConfigBtn->click();
    const QPoint openedAt = watcher.openedAt;
    // The button sits at (40, 8) and is 25 high, so its bottom left corner is (40, 33) in the
    // panel; the next check maps that point to the screen.
    EXPECT_EQ(QPoint(form->ConfigBtn->x(), form->ConfigBtn->y() + form->ConfigBtn->height()), QPoint(40, 33));
    EXPECT_EQ(openedAt, form->ConfigPnl->mapToGlobal(QPoint(40, 33)));
    // The menu runs its own loop: the window's menu-loop calls are not made for it.
    EXPECT_TRUE(sim.modalLoopCalls().empty());
}
