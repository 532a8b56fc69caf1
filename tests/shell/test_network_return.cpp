// A main page that failed for want of the network loads again, once, when its host takes
// connections again; the looks are no load errors.
#include "shell_fixture.h"

#include "shell/reconnect_watch.h"
#include "site/failover.h"

#include <QTcpServer>

namespace {

QWidget* ReconnectNote(const SimEngine& sim, int browserId)
{
    for (const auto& bar : sim.bars()) {
        if (bar.browserId == browserId && bar.bar && bar.bar->objectName() == QLatin1String("ReconnectNote"))
            return bar.bar;
    }
    return nullptr;
}

TEST_F(ShellTest, AMainPageThatLostTheNetworkLoadsAgainOnceItsHostIsBack)
{
    showWithBrowser();
    LoadErrorCount = 0;
    QTcpServer host;
    ASSERT_TRUE(host.listen(QHostAddress::LocalHost));
    const QString page = QStringLiteral("http://127.0.0.1:%1/report").arg(host.serverPort());
    // A certificate refused, and a pop-up's page, start no watch.
    sim.loadError(browser(), true, -202, "ERR_CERT_AUTHORITY_INVALID", page);
    sim.loadError(sim.openPopup(), true, -102, "ERR_CONNECTION_REFUSED", page);
    sim.loadError(browser(), true, -102, "ERR_CONNECTION_REFUSED", page);
    const int mainId = browser()->get_identifier();
    ASSERT_TRUE(WaitFor([&] { return ReconnectNote(sim, mainId) && ReconnectNote(sim, mainId)->isVisible(); }));
    EXPECT_EQ(static_cast<QLabel*>(ReconnectNote(sim, mainId))->text(), QStringLiteral("网络恢复后将自动重新载入"));
    EXPECT_TRUE(sim.reloads().empty());

    // The first look comes after two seconds, connects, and the page is loaded again once.
    ASSERT_TRUE(WaitFor([&] { return !sim.reloads().empty(); }, 6000));
    EXPECT_EQ(sim.reloads(), std::vector<int> { mainId });
    EXPECT_FALSE(ReconnectNote(sim, mainId)->isVisible());
    EXPECT_EQ(LoadErrorCount, 3) << "a look is no load error";
    EXPECT_TRUE(sim.navigations().size() == 3u) << "and sends no frame anywhere";
    // The watch has stopped looking: no later look can load the page again.
    const TReconnectWatch* watch = form->findChild<TReconnectWatch*>();
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(watch->Active());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(sim.reloads().size(), 1u);
    LoadErrorCount = 0;
}

} // namespace
