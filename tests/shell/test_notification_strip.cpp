// Pages' notifications that no notification service took, in the strip above the main page.
#include "shell_fixture.h"

#include "shell/notification_strip.h"

namespace {

TNotificationStrip* StripOf(const std::vector<SimEngine::BarCall>& bars, int browserId)
{
    for (const auto& bar : bars) {
        if (bar.browserId == browserId && bar.place == bpAbovePage)
            if (auto* strip = qobject_cast<TNotificationStrip*>(bar.bar.data()))
                return strip;
    }
    return nullptr;
}

TEST_F(ShellTest, NotificationsWithoutAServiceShowAboveTheMainPageUntilClosed)
{
    showWithBrowser();
    const int mainId = browser()->get_identifier();
    sim.pageNotification(browser(), QStringLiteral("新订单"), QStringLiteral("桌号 3：两份炒饭"));
    ASSERT_TRUE(WaitFor([&] { return StripOf(sim.bars(), mainId) != nullptr; }));
    TNotificationStrip* strip = StripOf(sim.bars(), mainId);
    EXPECT_TRUE(strip->isVisibleTo(strip->parentWidget()));
    EXPECT_EQ(strip->Text(), QStringLiteral("通知: 新订单 — 桌号 3：两份炒饭"));

    // A pop-up's goes to the same strip, newest first; a title keeps to one line; the oldest are
    // counted once there are more than the strip lists.
    const ICefBrowserRef popup = sim.openPopup();
    sim.pageNotification(popup, QStringLiteral("外卖\n订单"), QString());
    for (int n = 0; n < kNotificationStripLines; ++n)
        sim.pageNotification(browser(), QStringLiteral("订单 %1").arg(n), QStringLiteral("x"));
    ASSERT_TRUE(WaitFor([&] { return strip->Text().contains(QStringLiteral("还有 2 条较早的通知")); }));
    EXPECT_TRUE(strip->Text().startsWith(QStringLiteral("通知: 订单 %1 — x\n").arg(kNotificationStripLines - 1)));
    EXPECT_EQ(StripOf(sim.bars(), popup->get_identifier()), nullptr);

    strip->CloseStrip();
    EXPECT_FALSE(strip->isVisibleTo(strip->parentWidget()));
    sim.pageNotification(browser(), QStringLiteral("新订单"), QString());
    ASSERT_TRUE(WaitFor([&] { return strip->isVisibleTo(strip->parentWidget()); }));
    EXPECT_EQ(strip->Text(), QStringLiteral("通知: 新订单"));
}

} // namespace
