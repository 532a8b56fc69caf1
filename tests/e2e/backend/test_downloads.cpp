// The profile's downloads, followed by the real backend's own object over a profile of the real
// engine (offscreen, no window): each download is told to its component and, once it has ended
// and the shell has settled it, leaves the list, so a day of downloads leaves nothing behind.
#include "backend_support.h"
#include "engine/qt/qt_downloads.h"
#include "engine/qt/qt_engine_objects.h"
#include "engine/tchromium.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>
#include <vector>

namespace {

// The component: every page is its own, as the main browser's.
class OnePageClient : public QtDownloadClient {
public:
    explicit OnePageClient(TChromium& owner)
        : m_owner(owner)
    {
    }
    Origin downloadOrigin(const QWebEnginePage*, const QUrl&) const override
    {
        Origin origin;
        origin.owner = &m_owner;
        origin.browser = std::make_shared<QtBrowser>(1, false, TCefWindowHandle());
        origin.browserId = 1;
        origin.pageUrl = QStringLiteral("https://api.quelmarsaas.example/");
        return origin;
    }
    void downloadAccepted(int, const QUrl&) override { ++accepted; }
    int accepted = 0;

private:
    TChromium& m_owner;
};

// Runs the event loop until the condition holds, at most the limit.
bool RunUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(ProfileDownloads, EachDownloadLeavesTheListOnceItHasEnded)
{
    backend_tests::EnsureApplication();

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TChromium owner;
    int finished = 0;
    std::vector<uint32_t> ids;
    owner.OnBeforeDownload = [&](TChromium*, const ICefBrowserRef&, const ICefDownloadItem* item, const QString&,
                                 ICefBeforeDownloadCallback* callback) {
        ids.push_back(item->get_id());
        callback->cont(
            QDir(folder.path()).filePath(QStringLiteral("file%1.txt").arg(item->get_id())).toStdU16String(), false);
    };
    owner.OnDownloadUpdated
        = [&](TChromium*, const ICefBrowserRef&, const ICefDownloadItem* item, ICefDownloadItemCallback*) {
              if (item->is_complete())
                  ++finished;
          };

    auto profile = std::make_unique<QWebEngineProfile>(); // off the record
    auto* downloads = new QtDownloads(profile.get());
    OnePageClient client(owner);
    downloads->addClient(&client);
    auto page = std::make_unique<QWebEnginePage>(profile.get());
    constexpr int kDownloads = 20;
    for (int i = 0; i < kDownloads; ++i)
        page->download(QUrl(QStringLiteral("data:text/plain,receipt%1").arg(i)));
    EXPECT_TRUE(RunUntil([&] { return finished >= kDownloads; }, 60000)) << finished << " of " << kDownloads;
    EXPECT_EQ(client.accepted, kDownloads);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), kDownloads);
    // A completed download stays known while the shell may still settle it (one it keeps behind
    // its question is told again then); settled, each goes, and a second answer finds nothing.
    ASSERT_EQ(ids.size(), size_t(kDownloads));
    const int reportsBefore = finished;
    for (const uint32_t id : ids)
        downloads->settleHeld(id, true);
    EXPECT_EQ(finished, reportsBefore + kDownloads);
    EXPECT_EQ(downloads->followedCount(), 0);
    for (const uint32_t id : ids)
        downloads->settleHeld(id, true);
    EXPECT_EQ(finished, reportsBefore + kDownloads);
    page.reset();
    profile.reset();
}

} // namespace
