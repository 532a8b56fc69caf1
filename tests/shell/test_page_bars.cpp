// What the shell lays over a browser's page (the strip naming a host outside the service, the
// find bar) and how a page's dialog meets the window's close, over the simulated engine.
#include "shell_fixture.h"

#include "policies/browser_keys.h"
#include "shell/page_bars.h"
#include "shell/external_site_strip.h"
#include "shell/find_bar.h"
#include "shell/full_screen_hint.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The pointer leads into the vector passed in, so callers follow it within the same expression.
// Entries whose widget pointer is null are passed over, so a result's bar can be used at once.
const SimEngine::BarCall* BarOf(const std::vector<SimEngine::BarCall>& bars, int browserId, TCefBarPlace place)
{
    for (const auto& bar : bars) {
        if (bar.browserId == browserId && bar.place == place && bar.bar)
            return &bar;
    }
    return nullptr;
}

// Only the press is sent, with no release. sendEvent delivers it straight to the widget, whatever
// has the focus, and returns after the handlers have run, so effects made there can be checked on
// the next line.
void Type(QWidget* widget, int key, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
}

TEST_F(ShellTest, AStripNamesTheHostOfAPageOutsideTheServiceAndGoesOnItsReturn)
{
    showWithBrowser();
    const int mainId = browser()->get_identifier();
    sim.addressChange(browser(), QStringLiteral("http://api.quelmarsaas.example/regsaas?trade=E2E01"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(BarOf(sim.bars(), mainId, bpAbovePage), nullptr) << "nothing on the service";

    sim.addressChange(browser(), QStringLiteral("https://user@Other.Example:8443/p?trade=E2E01"));
    ASSERT_TRUE(WaitFor([&] { return BarOf(sim.bars(), mainId, bpAbovePage) != nullptr; }));
    auto* strip = qobject_cast<TExternalSiteStrip*>(BarOf(sim.bars(), mainId, bpAbovePage)->bar.data());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->text(), QStringLiteral("外部网站: other.example"));
    EXPECT_TRUE(strip->isVisibleTo(strip->parentWidget()));
    // A page in full screen has the whole screen; the strip is back when it leaves.
    sim.fullScreen(browser(), true);
    ASSERT_TRUE(WaitFor([&] { return !strip->isVisibleTo(strip->parentWidget()); }));
    sim.fullScreen(browser(), false);
    ASSERT_TRUE(WaitFor([&] { return strip->isVisibleTo(strip->parentWidget()); }));

    sim.addressChange(browser(), QStringLiteral("http://www2.quelmarsaas.example/"));
    ASSERT_TRUE(WaitFor([&] { return !strip->isVisibleTo(strip->parentWidget()); }));

    // A pop-up on another host has its own strip; the main browser's stays hidden.
    const ICefBrowserRef popup = sim.openPopup();
    sim.addressChange(popup, QStringLiteral("http://third.example/"));
    ASSERT_TRUE(WaitFor([&] { return BarOf(sim.bars(), popup->get_identifier(), bpAbovePage) != nullptr; }));
    auto* popupStrip
        = qobject_cast<TExternalSiteStrip*>(BarOf(sim.bars(), popup->get_identifier(), bpAbovePage)->bar.data());
    ASSERT_NE(popupStrip, nullptr);
    EXPECT_EQ(popupStrip->Host(), QStringLiteral("third.example"));
    EXPECT_FALSE(strip->isVisibleTo(strip->parentWidget()));
    // The window's caption still follows the page's title alone.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("saas云系统"));
}

// A document is named by the site that made it: a blank page another site wrote into, a sandboxed
// page of a service host. Until its origin is told, a blank page keeps the mark it had.
TEST_F(ShellTest, TheStripNamesTheSiteOfTheDocumentShownNotItsAddress)
{
    showWithBrowser();
    const int mainId = browser()->get_identifier();
    const QString service = QStringLiteral("http://api.quelmarsaas.example");
    sim.addressChange(browser(), service + QStringLiteral("/regsaas?trade=E2E01"));
    sim.documentOrigin(browser(), service);
    sim.addressChange(browser(), QStringLiteral("about:blank"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(BarOf(sim.bars(), mainId, bpAbovePage), nullptr) << "not told yet: as it was";

    sim.documentOrigin(browser(), QStringLiteral("https://evil.test:8443"));
    ASSERT_TRUE(WaitFor([&] { return BarOf(sim.bars(), mainId, bpAbovePage) != nullptr; }));
    auto* strip = qobject_cast<TExternalSiteStrip*>(BarOf(sim.bars(), mainId, bpAbovePage)->bar.data());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->Host(), QStringLiteral("evil.test"));
    // Full screen names the same site.
    sim.fullScreen(browser(), true);
    ASSERT_TRUE(WaitFor([&] { return form->FullScreenHint1 && form->FullScreenHint1->Host() == QStringLiteral("evil.test"); }));
    sim.fullScreen(browser(), false);
    ASSERT_TRUE(WaitFor([&] { return !form->isFullScreen(); }));

    // The service's own blank page: no strip.
    sim.documentOrigin(browser(), service);
    ASSERT_TRUE(WaitFor([&] { return !strip->isVisibleTo(strip->parentWidget()); }));
    EXPECT_TRUE(strip->accessibleName().isEmpty()) << "a hidden strip names nothing";
    // A service address with an opaque origin is not the service's.
    sim.addressChange(browser(), service + QStringLiteral("/upload/1.html"));
    sim.documentOrigin(browser(), QStringLiteral("null"));
    ASSERT_TRUE(WaitFor([&] { return strip->Host() == QStringLiteral("api.quelmarsaas.example"); }));
    EXPECT_TRUE(strip->isVisibleTo(strip->parentWidget()));
}

// However narrow the strip, a long host loses its start and keeps its registered part whole, and
// the strip cannot be made narrower than that part needs.
TEST(ExternalSiteStrip, ALongHostKeepsItsRegisteredPartInAnyWidth)
{
    const QString start = QStringLiteral("api.quelmarsaas.example.login-secure-service-verified-account-") + QString(200, QLatin1Char('x'));
    TExternalSiteStrip test;
    TExternalSiteStrip prod;
    test.ShowHost(start + QStringLiteral(".evil.test"));
    prod.ShowHost(start + QStringLiteral(".evil.prod"));
    EXPECT_GE(test.minimumWidth(), test.fontMetrics().horizontalAdvance(QStringLiteral("外部网站: …evil.test")));
    for (const int width : { 0, 120, 200, 420, 800 }) {
        for (TExternalSiteStrip* strip : { &test, &prod })
            strip->resize(std::max(width, strip->minimumWidth()), 24);
        EXPECT_TRUE(test.text().startsWith(QStringLiteral("外部网站: …"))) << width;
        EXPECT_TRUE(test.text().endsWith(QStringLiteral("evil.test"))) << width;
        EXPECT_TRUE(prod.text().endsWith(QStringLiteral("evil.prod"))) << width;
        EXPECT_LE(test.fontMetrics().horizontalAdvance(test.text()), test.contentsRect().width()) << width;
        EXPECT_EQ(test.accessibleName(), test.text()) << "read as shown";
    }
    // A host that fits is shown whole.
    test.ShowHost(QStringLiteral("login.evil.test"));
    test.resize(800, 24);
    EXPECT_EQ(test.text(), QStringLiteral("外部网站: login.evil.test"));
    EXPECT_EQ(test.toolTip(), QStringLiteral("外部网站: login.evil.test"));
}

TEST_F(ShellTest, CtrlFOpensTheFindBarWhichFindsAsTheUserTypesAndEscGivesThePageTheKeyboard)
{
    showWithBrowser();
    const int mainId = browser()->get_identifier();
    // The page has the keyboard from the start.
    ASSERT_TRUE(WaitFor([&] { return sim.focusCalls() == std::vector<int> { mainId }; }));
    TCefKeyEvent ctrlF;
    ctrlF.kind = KEYEVENT_KEYDOWN;
    ctrlF.windows_key_code = 'F';
    ctrlF.modifiers = kCtrl;
    EXPECT_TRUE(sim.keyEvent(browser(), ctrlF, TMsg { 0, WM_KEYDOWN, 'F', 1 }));
    ASSERT_TRUE(WaitFor([&] { return BarOf(sim.bars(), mainId, bpOverPageTopRight) != nullptr; }));
    auto* bar = qobject_cast<TFindBar*>(BarOf(sim.bars(), mainId, bpOverPageTopRight)->bar.data());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisibleTo(bar->parentWidget()));
    EXPECT_EQ(bar->Field()->placeholderText(), QStringLiteral("查找"));

    Type(bar->Field(), Qt::Key_W, QStringLiteral("w"));
    Type(bar->Field(), Qt::Key_O, QStringLiteral("o"));
    sim.findResult(browser(), 3, 1);
    ASSERT_TRUE(WaitFor([&] { return bar->CountText() == QStringLiteral("1/3"); }));
    Type(bar->Field(), Qt::Key_Return);
    Type(bar->Field(), Qt::Key_Return, QString(), Qt::ShiftModifier);
    const auto finds = sim.findCalls();
    ASSERT_EQ(finds.size(), 4u);
    EXPECT_EQ(finds[0].text, QStringLiteral("w"));
    EXPECT_FALSE(finds[0].findNext);
    EXPECT_EQ(finds[1].text, QStringLiteral("wo"));
    EXPECT_TRUE(finds[2].findNext && finds[2].forward);
    EXPECT_TRUE(finds[3].findNext && !finds[3].forward);

    Type(bar->Field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisibleTo(bar->parentWidget()));
    EXPECT_EQ(sim.stopFinds(), std::vector<int> { mainId });
    EXPECT_EQ(sim.focusCalls(), (std::vector<int> { mainId, mainId }));
    // A late answer does not bring the count back; Ctrl+F opens the same bar again.
    sim.findResult(browser(), 3, 2);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(bar->CountText().isEmpty());
    EXPECT_TRUE(sim.keyEvent(browser(), ctrlF, TMsg { 0, WM_KEYDOWN, 'F', 1 }));
    ASSERT_TRUE(WaitFor([&] { return bar->isVisibleTo(bar->parentWidget()); }));
    EXPECT_EQ(sim.bars().size(), 1u);
}

TEST_F(ShellTest, WhatTheShellKeepsOfAPopupGoesWhenThePopupCloses)
{
    showWithBrowser();
    form->RendererRecovery1->ReloadDelayMs = 0;
    // The main page's strip is kept for as long as the main browser lives.
    sim.addressChange(browser(), QStringLiteral("http://other.example/"));
    ASSERT_TRUE(WaitFor([&] { return form->PageBars1->KeptBars() == 1; }));

    TCefKeyEvent ctrlF;
    ctrlF.kind = KEYEVENT_KEYDOWN;
    ctrlF.windows_key_code = 'F';
    ctrlF.modifiers = kCtrl;
    // A day of receipt pop-ups: each names a host outside the service, has its find bar opened and
    // its renderer lost once, then is closed.
    for (int i = 0; i < 1000; ++i) {
        const ICefBrowserRef popup = sim.openPopup();
        sim.addressChange(popup, QStringLiteral("http://receipts.example/r?id=%1").arg(i));
        sim.keyEvent(popup, ctrlF, TMsg { 0, WM_KEYDOWN, 'F', 1 });
        sim.renderProcessTerminated(popup, TS_PROCESS_CRASHED);
        if (i == 0) {
            ASSERT_TRUE(WaitFor([&] {
                return form->PageBars1->KeptBars() == 3 && form->RendererRecovery1->CountedBrowsers() == 1;
            }));
        }
        sim.closePopupWindow(popup);
    }
    EXPECT_TRUE(WaitFor([&] {
        return form->PageBars1->KeptBars() == 1 && form->RendererRecovery1->CountedBrowsers() == 0;
    }, 20000)) << form->PageBars1->KeptBars() << " bars, " << form->RendererRecovery1->CountedBrowsers()
               << " crash counts";
}

// The handler reads the number of dismissals at the moment the question is asked. One at that
// point proves the dialogs went first; the starting value of -1 would remain if no question came.
TEST_F(ShellTest, ClosingTheWindowDismissesThePagesDialogsBeforeTheQuestion)
{
    showWithBrowser();
    int dismissalsAtQuestion = -1;
    SetMessageBoxHandler([&](const MessageBoxRequest& box) {
        boxes.push_back(box);
        dismissalsAtQuestion = sim.dialogDismissals();
        return mrNo;
    });
    form->close();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(dismissalsAtQuestion, 1);
    EXPECT_TRUE(form->isVisible());
}

} // namespace
