// The profile's downloads, followed by the real backend's own object over a profile of the real
// engine (offscreen, no window): each download is told to its component and, once it has ended
// and the shell is done with it or has settled it, leaves the list, so a day of downloads leaves
// nothing behind.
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
    auto profile = std::make_unique<QWebEngineProfile>(); // off the record
    auto* downloads = new QtDownloads(profile.get());
    TChromium owner;
    std::vector<uint32_t> ids;
    // As the shell: the first two wait behind its question, every other is done with once finished
    // (told from another turn of the loop, as the backend posts it).
    auto heldBack = [&](uint32_t id) { return ids.size() >= 2 && (id == ids[0] || id == ids[1]); };
    int finished = 0;
    owner.OnBeforeDownload = [&](TChromium*, const ICefBrowserRef&, const ICefDownloadItem* item, const QString&,
                                 ICefBeforeDownloadCallback* callback) {
        ids.push_back(item->get_id());
        callback->cont(
            QDir(folder.path()).filePath(QStringLiteral("file%1.txt").arg(item->get_id())).toStdU16String(), false);
    };
    owner.OnDownloadUpdated
        = [&](TChromium*, const ICefBrowserRef&, const ICefDownloadItem* item, ICefDownloadItemCallback*) {
              if (!item->is_complete())
                  return;
              ++finished;
              const uint32_t id = item->get_id();
              if (!heldBack(id))
                  QMetaObject::invokeMethod(downloads, [downloads, id] { downloads->forget(id); }, Qt::QueuedConnection);
          };

    OnePageClient client(owner);
    downloads->addClient(&client);
    auto page = std::make_unique<QWebEnginePage>(profile.get());
    constexpr int kDownloads = 20;
    for (int i = 0; i < kDownloads; ++i)
        page->download(QUrl(QStringLiteral("data:text/plain,receipt%1").arg(i)));
    EXPECT_TRUE(RunUntil([&] { return finished >= kDownloads; }, 60000)) << finished << " of " << kDownloads;
    EXPECT_EQ(client.accepted, kDownloads);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), kDownloads);
    ASSERT_EQ(ids.size(), size_t(kDownloads));
    // Only the two held back are still known.
    EXPECT_TRUE(RunUntil([&] { return downloads->followedCount() == 2; }, 10000)) << downloads->followedCount();

    // Let go, the first is told once more and goes; refused, the finished second goes untold (the
    // shell removes its file); a second answer finds neither.
    const int reportsBefore = finished;
    downloads->settleHeld(ids[0], true);
    EXPECT_EQ(finished, reportsBefore + 1);
    EXPECT_EQ(downloads->followedCount(), 1);
    downloads->settleHeld(ids[1], false);
    EXPECT_EQ(downloads->followedCount(), 0);
    for (const uint32_t id : { ids[0], ids[1] })
        downloads->settleHeld(id, true);
    EXPECT_EQ(finished, reportsBefore + 1);
    page.reset();
    profile.reset();
}

} // namespace
