// The browser's keys as the shell carries them out: for the browser the key came from, after the
// page left it; the main browser's zoom is the settings menu's own state.
#include "shell_fixture.h"

#include "policies/browser_keys.h"

namespace {

TCefKeyEvent KeyDown(int code, uint32_t modifiers)
{
    TCefKeyEvent event;
    event.kind = KEYEVENT_KEYDOWN;
    event.windows_key_code = code;
    event.modifiers = modifiers;
    return event;
}

TMsg MessageFor(const TCefKeyEvent& event)
{
    return TMsg { 0, (event.modifiers & kAlt) ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<uintptr_t>(event.windows_key_code), 1 };
}

// A key the page left, as the engine reports it; returns whether the shell took it.
bool LeftByThePage(SimEngine& sim, const ICefBrowserRef& browser, int code, uint32_t modifiers)
{
    const TCefKeyEvent event = KeyDown(code, modifiers);
    return sim.keyEvent(browser, event, MessageFor(event));
}

TEST_F(ShellTest, BrowserKeysActOnTheBrowserTheyCameFrom)
{
    showWithBrowser();
    const ICefBrowserRef popup = sim.openPopup();
    const int mainId = browser()->get_identifier();
    const int popupId = popup->get_identifier();

    EXPECT_TRUE(LeftByThePage(sim, browser(), VK_F5, 0));
    EXPECT_TRUE(LeftByThePage(sim, popup, 'R', kCtrl | kShift));
    EXPECT_TRUE(LeftByThePage(sim, browser(), VK_LEFT, kAlt));
    EXPECT_TRUE(LeftByThePage(sim, popup, VK_RIGHT, kAlt));
    // Keys that are no browser key stay unhandled; so does a key-up.
    EXPECT_FALSE(LeftByThePage(sim, browser(), 'R', 0));
    TCefKeyEvent up = KeyDown(VK_F5, 0);
    up.kind = KEYEVENT_KEYUP;
    EXPECT_FALSE(sim.keyEvent(browser(), up, TMsg { 0, WM_KEYUP, VK_F5, 1 }));

    ASSERT_TRUE(WaitFor([&] { return sim.browserCommands().size() == 4; }));
    ASSERT_TRUE(Settle());
    const auto commands = sim.browserCommands();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].browserId, mainId);
    EXPECT_EQ(commands[0].command, bcReload);
    EXPECT_EQ(commands[1].browserId, popupId);
    EXPECT_EQ(commands[1].command, bcReloadIgnoreCache);
    EXPECT_EQ(commands[2].browserId, mainId);
    EXPECT_EQ(commands[2].command, bcGoBack);
    EXPECT_EQ(commands[3].browserId, popupId);
    EXPECT_EQ(commands[3].command, bcGoForward);
}

TEST_F(ShellTest, ZoomKeysAndTheWheelShareTheMenusStepsAndState)
{
    showWithBrowser();
    const ICefBrowserRef popup = sim.openPopup();
    form->Inczoom1Click(); // 110 %
    EXPECT_TRUE(LeftByThePage(sim, browser(), VK_OEM_PLUS, kCtrl)); // 125 %
    sim.zoomGesture(browser(), true); // 150 %
    ASSERT_TRUE(WaitFor([&] { return form->Chromium1->ZoomIndex() == 9; }));
    EXPECT_TRUE(LeftByThePage(sim, browser(), VK_OEM_MINUS, kCtrl)); // 125 %
    ASSERT_TRUE(WaitFor([&] { return form->Chromium1->ZoomIndex() == 8; }));
    form->Deczoom1Click(); // the menu goes on from where the keys left it: 110 %
    EXPECT_EQ(form->Chromium1->ZoomIndex(), 7);

    // A pop-up keeps its own step; the main browser's stays.
    EXPECT_TRUE(LeftByThePage(sim, popup, VK_OEM_MINUS, kCtrl));
    sim.zoomGesture(popup, false);
    ASSERT_TRUE(WaitFor([&] { return form->Chromium1->BrowserZoomIndex(popup->get_identifier()) == 4; }));
    EXPECT_EQ(form->Chromium1->ZoomIndex(), 7);
    EXPECT_TRUE(LeftByThePage(sim, browser(), '0', kCtrl));
    ASSERT_TRUE(WaitFor([&] { return form->Chromium1->ZoomIndex() == 6; }));

    const auto calls = sim.zoomCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().browserId, browser()->get_identifier());
    EXPECT_DOUBLE_EQ(calls.back().level, 0.0);
    bool popupAt75 = false;
    for (const auto& call : calls)
        popupAt75 = popupAt75 || (call.browserId == popup->get_identifier() && std::fabs(call.level - ZoomLevelForPercent(75)) < 1e-9);
    EXPECT_TRUE(popupAt75);
}

// A day of receipt pop-ups, each zoomed by its own keys: each pop-up's step goes with it.
TEST_F(ShellTest, APopupsOwnZoomStepGoesWithThePopup)
{
    showWithBrowser();
    int lastId = 0;
    for (int i = 0; i < 1000; ++i) {
        const ICefBrowserRef popup = sim.openPopup();
        lastId = popup->get_identifier();
        form->Chromium1->ZoomBrowser(lastId, ZoomMove::In);
        ASSERT_EQ(form->Chromium1->PopupZoomCount(), 1);
        sim.closePopupWindow(popup);
    }
    sim.flush();
    EXPECT_EQ(form->Chromium1->PopupZoomCount(), 0);
    EXPECT_EQ(form->Chromium1->BrowserZoomIndex(lastId), kDefaultZoomIndex);
    EXPECT_TRUE(form->Chromium1->BrowserReady());
}

TEST_F(ShellTest, CtrlPPrintsTheBrowserItCameFrom)
{
    showWithBrowser();
    const ICefBrowserRef popup = sim.openPopup();
    // The key's print, not the menu's (which always shows its dialog).
    EXPECT_TRUE(LeftByThePage(sim, browser(), 'P', kCtrl));
    ASSERT_TRUE(WaitFor([&] { return sim.browserPrints().size() == 1; }));
    EXPECT_EQ(sim.browserPrints()[0], browser()->get_identifier());
    EXPECT_TRUE(LeftByThePage(sim, popup, 'P', kCtrl));
    ASSERT_TRUE(WaitFor([&] { return sim.browserPrints().size() == 2; }));
    EXPECT_EQ(sim.browserPrints()[1], popup->get_identifier());
    EXPECT_EQ(sim.printCalls(), 0);
}

} // namespace
