// Downloads over the simulated engine: where they are saved, and how finished ones are opened.
#include "shell_fixture.h"

#include "engine/tcefapplication.h"
#include "policies/held_downloads.h"

#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>

namespace {
// Plays both sides of a download: the tests call sim.beforeDownload to ask for a target path and
// sim.downloadUpdated to report progress, then read the answer, the strip's text and what reached
// the opener. Finished items wait in DownloadQueue1's PendingOpenList until Timer2Timer handles
// them, so a test reports first and ticks afterwards. The fixture swaps the queue's opener for a
// recorder and its clock for a counter, which keeps time under the test's control. Downloads held
// for another host's page take a longer path, through a question on the strip whose answer settles
// them with the engine.
SimDownloadItem completeItem(const QString& path)
{
    SimDownloadItem item;
    item.complete = true;
    item.fullPath = path.toStdU16String();
    return item;
}

} // namespace

class DownloadTest : public ShellTest {
protected:
    // Paths handed to the opener, in the order of the opens; duplicates stay, so the vector shows
    // how often as well as what.
    std::vector<std::string> opened;
    QTemporaryDir files;
    QString folder; // the test's own, beside its runtime folder

    void SetUp() override
    {
        ShellTest::SetUp();
        folder = QString::fromStdString(DownloadQueue::DownloadFolder());
        showWithBrowser();
        // Stopped after the form is shown and before anything finishes, so an open happens in a
        // tick the test makes itself.
        form->Timer2->stop(); // ticks are driven by the test
        form->DownloadQueue1->OpenFinishedDownload = [this](const std::string& path) { opened.push_back(path); };
        // Each tick a while after the one before, so the caps on opens stay out of the way.
        form->DownloadQueue1->OpenClockMs = [this] { return clockMs += 20000; };
    }

    // Held behind the question: written into the profile's folder for held downloads.
    static bool held(const SimEngine::DownloadAnswer& answer)
    {
        // Compares the parent folder alone, so a refused download or one sent straight to the
        // download folder is not held. The answer of a held one still says continued: the engine
        // goes on writing, just elsewhere.
        return answer.continued && QFileInfo(QString::fromStdU16String(answer.path)).absolutePath() == heldFolder();
    }
    static QString heldFolder()
    {
        // QLatin1String gets a bare pointer and reads up to a null, so the constant's text has to
        // be null-terminated.
        return GlobalCEFApp->Settings().user_data_path + QLatin1Char('/') + QLatin1String(kHeldDownloadFolderName.data());
    }

    // The strip's answer button of that text.
    QPushButton* answerButton(const QString& text) const
    {
        // Matches on the exact label and skips buttons hidden within the form. Gives null when no
        // such button is showing, which lets callers wait for one to appear.
        for (QPushButton* button : form->DownloadQueue1->Strip()->findChildren<QPushButton*>()) {
            if (button->text() == text && button->isVisibleTo(form.get()))
                return button;
        }
        return nullptr;
    }

    // Moves on with each read of the clock, not with real time: the first read gives 20000, the
    // second 40000, so no two opens fall within the same second.
    int64_t clockMs = 0;
};

TEST_F(DownloadTest, SavesSilentlyIntoTheDownloadFolderBesideTheExecutable)
{
    // An item left at its defaults counts as one of the service's own, so it is neither held nor
    // barred from opening.
    SimDownloadItem item;
    const auto answer = sim.beforeDownload(browser(), &item, QStringLiteral("报表.xlsx"));
    ASSERT_TRUE(answer.continued);
    EXPECT_FALSE(answer.showDialog);
    EXPECT_EQ(QString::fromStdU16String(answer.path), folder + QStringLiteral("/报表.xlsx"));
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_TRUE(folder.endsWith("/download"));

    // With no suggested name the fallback is used as it stands, without an extension.
    const auto unnamed = sim.beforeDownload(browser(), &item, QString());
    EXPECT_EQ(QString::fromStdU16String(unnamed.path), folder + "/DownloadedFile");
}

TEST_F(DownloadTest, HostileNamesStayInsideAndExistingFilesAreKept)
{
    SimDownloadItem item;
    // Climbing paths, an absolute path, backslash separators, a line break and a name of dots
    // alone: each has to be reduced to a plain file name.
    for (const QString& name : { QStringLiteral("../../etc/passwd"), QStringLiteral("/tmp/x.sh"),
                                 QStringLiteral("..\\..\\win.ini"), QStringLiteral("a\nb.txt"), QStringLiteral("..") }) {
        SCOPED_TRACE(name.toStdString());
        const QString path = QString::fromStdU16String(sim.beforeDownload(browser(), &item, name).path);
        // Comparing the parent folder catches a separator that survived: a result of
        // folder/etc/passwd would have folder/etc as its parent and fail here.
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith('.'));
    }
    // The name is taken on disk before the first request, so that request already has to move on
    // to (1).
    writeFile(folder + "/report.pdf", "old");
    const auto first = sim.beforeDownload(browser(), &item, "report.pdf");
    // Has to step past the name just given out as well, though the test writes no file under it;
    // otherwise two running downloads would share a path.
    const auto second = sim.beforeDownload(browser(), &item, "report.pdf");
    EXPECT_EQ(QString::fromStdU16String(first.path), folder + "/report (1).pdf");
    EXPECT_EQ(QString::fromStdU16String(second.path), folder + "/report (2).pdf");
}

TEST_F(DownloadTest, RefusesDownloadsOfPopupsAndInvalidItems)
{
    SimDownloadItem item;
    EXPECT_FALSE(sim.beforeDownload(sim.openPopup(), &item, "a.pdf").continued);
    EXPECT_FALSE(sim.beforeDownload(browser(), nullptr, "a.pdf").continued);
    item.valid = false;
    EXPECT_FALSE(sim.beforeDownload(browser(), &item, "a.pdf").continued);
    // The completion report is checked apart from the request above, since it arrives by its own
    // call and could queue a file that was never granted a path.
    sim.downloadUpdated(sim.openPopup(), completeItem(files.filePath("a.pdf")));
    form->Timer2Timer();
    // An empty list alone would prove little, as the tick may have emptied it by opening the file;
    // the check on opened rules that out.
    EXPECT_TRUE(form->DownloadQueue1->PendingOpenList->empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(DownloadTest, OpensOneFinishedFileATickNewestFirst)
{
    // The files lie outside the download folder, so what is opened here depends on the reported
    // path and not on an earlier beforeDownload.
    const QString a = writeFile(files.filePath("a.pdf"), "%PDF-1.4\n");
    const QString b = writeFile(files.filePath("b.txt"), "text\n");
    sim.downloadUpdated(browser(), completeItem(a));
    sim.downloadUpdated(browser(), completeItem(b));
    // The same item reported complete twice is opened twice.
    sim.downloadUpdated(browser(), completeItem(b));
    // Carries a real path but is not complete, so it must not be queued; otherwise a.pdf would be
    // opened a second time.
    SimDownloadItem running;
    running.inProgress = true;
    running.fullPath = a.toStdU16String();
    SimDownloadItem canceled;
    canceled.canceled = true;
    sim.downloadUpdated(browser(), running);
    sim.downloadUpdated(browser(), canceled);

    // Reported as a, b, b and taken from the newest end, which gives b, b, a.
    std::vector<std::string> expected { b.toStdString(), b.toStdString(), a.toStdString() };
    // The tick number is also the length of the expected prefix: after tick 1 it is {b}, after
    // tick 2 {b, b}, after tick 3 all three. Two opens in one tick would fail at once.
    for (size_t tick = 1; tick <= expected.size(); ++tick) {
        form->Timer2Timer();
        EXPECT_EQ(opened, std::vector<std::string>(expected.begin(), expected.begin() + tick));
    }
    // One tick more than there are entries: an empty list has to be harmless and nothing may be
    // opened again.
    form->Timer2Timer();
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(DownloadTest, DangerousFilesAreSavedButNeverOpenedAndEmptyEntriesAreDropped)
{
    const QString script = writeFile(files.filePath("setup.sh"), "#!/bin/sh\necho hi\n", true);
    const QString entry = writeFile(files.filePath("app.desktop"), "[Desktop Entry]\nType=Application\nExec=sh\n");
    const QString program = writeFile(files.filePath("tool.exe"), "MZ\x90\x00");
    const QString document = writeFile(files.filePath("invoice.pdf"), "%PDF-1.4\n");
    // The document is reported first and so reached last, which shows that the refused files
    // before it do not block the queue.
    for (const QString& path : { document, script, entry, program })
        sim.downloadUpdated(browser(), completeItem(path));
    // A completed item without a path has nothing to open; it must leave the list too, or it would
    // stay there for good.
    sim.downloadUpdated(browser(), completeItem(QString()));
    // Five entries and five ticks, enough even if a tick disposes of just one entry.
    for (int tick = 0; tick < 5; ++tick)
        form->Timer2Timer();
    EXPECT_EQ(opened, std::vector<std::string> { document.toStdString() });
    EXPECT_TRUE(form->DownloadQueue1->PendingOpenList->empty());
    EXPECT_TRUE(QFile::exists(script));
}

TEST_F(DownloadTest, TheTimerOpensFinishedFilesOnItsOwn)
{
    const QString document = writeFile(files.filePath("notes.txt"), "notes\n");
    // SetUp stopped the timer, so it is started again here; this is the one test where the ticks
    // come from real time.
    form->Timer2->start();
    sim.downloadUpdated(browser(), completeItem(document));
    EXPECT_TRUE(WaitFor([&] { return opened.size() == 1; }, 2500));
}

TEST_F(DownloadTest, ACanceledDownloadGivesItsNameBack)
{
    SimDownloadItem item;
    // Kept because its path identifies the download that is cancelled below.
    const auto first = sim.beforeDownload(browser(), &item, "statement.txt");
    EXPECT_EQ(QString::fromStdU16String(sim.beforeDownload(browser(), &item, "statement.txt").path),
              folder + "/statement (1).txt");
    SimDownloadItem canceled;
    canceled.canceled = true;
    canceled.fullPath = first.path;
    sim.downloadUpdated(browser(), canceled);
    // The third request gets statement.txt again and not statement (2).txt, so a cancelled name is
    // free at once while (1) stays taken.
    EXPECT_EQ(sim.beforeDownload(browser(), &item, "statement.txt").path, first.path);
}

TEST_F(DownloadTest, APagesNamelessBlobTakesThePagesTitleAndItsTypesExtension)
{
    sim.titleChange(browser(), QStringLiteral("季度报表"));
    SimDownloadItem item;
    // The suggested name below repeats the last part of this address, which is how a name that
    // says nothing to the user is told from a real one.
    item.url = u"blob:http://api.quelmarsaas.example/aef32503-48e4-4101-8f5d-052ebc430e91";
    item.mimeType = u"application/pdf";
    const auto answer = sim.beforeDownload(browser(), &item, QStringLiteral("aef32503-48e4-4101-8f5d-052ebc430e91"));
    EXPECT_EQ(QString::fromStdU16String(answer.path), folder + QStringLiteral("/季度报表.pdf"));
}

TEST_F(DownloadTest, DownloadsOfOtherHostsAreSavedAndShownAsSavedButNeverOpened)
{
    // Page and file address vary separately: both foreign, the page alone foreign, the file alone
    // foreign, and a page that is unknown. An open needs both to belong to the service, so none of
    // the four qualifies.
    struct Case {
        const char* name;
        std::u16string page;
        std::u16string url;
    };
    const Case cases[] = {
        { "a.pdf", u"http://evil.example/", u"http://evil.example/a.pdf" },
        { "b.pdf", u"http://evil.example/", u"http://api.quelmarsaas.example/b.pdf" },
        { "c.pdf", u"http://api.quelmarsaas.example/regsaas", u"http://cdn.example/c.pdf" },
        { "d.pdf", u"", u"http://api.quelmarsaas.example/d.pdf" },
    };
    uint32_t id = 100;
    for (const Case& c : cases) {
        SimDownloadItem item = completeItem(writeFile(files.filePath(c.name), "%PDF-1.4\n"));
        // Gives the four items ids 101 to 104, so they are not taken for reports of one and the
        // same download.
        item.id = ++id;
        item.pageUrl = c.page;
        item.url = c.url;
        sim.downloadUpdated(browser(), item);
    }
    // More ticks than entries, so an empty opened list means refusal and not a file still waiting
    // for its turn.
    for (int tick = 0; tick < 6; ++tick)
        form->Timer2Timer();
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(WaitFor([&] { return form->DownloadQueue1->Strip()->Text().count(QStringLiteral("已保存: ")) == 4; }))
        << form->DownloadQueue1->Strip()->Text().toStdString();
    for (const Case& c : cases)
        EXPECT_TRUE(form->DownloadQueue1->Strip()->Text().contains(QString::fromLatin1(c.name)));
}

TEST_F(DownloadTest, AnotherHostsPageGetsOneDownloadThenOneQuestionWhoseAnswerHolds)
{
    // Grows over both rounds, because the simulator's list does as well: after the first it holds
    // 2, 3 and 4 as true, after the second also 12, 13 and 14 as false.
    SimEngine::SettledDownloads settled;
    for (const bool allow : { true, false }) {
        SCOPED_TRACE(allow ? "允许" : "阻止");
        // Keeps the ids of the rounds apart, 1 to 5 and then 11 to 15.
        const uint32_t base = allow ? 0 : 10;
        SimDownloadItem item;
        // The second round changes the page's host but not the file's. It still gets a free first
        // download and a question naming other.example, so the count and the question go by the
        // page.
        item.pageUrl = allow ? u"http://evil.example/flood" : u"https://other.example/flood";
        item.url = u"http://evil.example/file";
        item.id = base + 1;
        const auto first = sim.beforeDownload(browser(), &item, "1.zip");
        EXPECT_TRUE(first.continued);
        EXPECT_FALSE(held(first));
        // Three are held, yet one question stands for them all; its answer has to settle each of
        // the three.
        for (uint32_t id : { base + 2, base + 3, base + 4 }) {
            item.id = id;
            const auto later = sim.beforeDownload(browser(), &item, QStringLiteral("%1.zip").arg(id));
            EXPECT_TRUE(later.continued);
            EXPECT_TRUE(held(later));
        }
        const QString question = (allow ? QStringLiteral("evil.example") : QStringLiteral("other.example"))
            + QStringLiteral(" 想要下载多个文件");
        ASSERT_TRUE(WaitFor([&] { return form->DownloadQueue1->Strip()->QuestionText() == question; }))
            << form->DownloadQueue1->Strip()->QuestionText().toStdString();
        // Nothing may be settled before the click, so the list still equals what the earlier round
        // left.
        EXPECT_EQ(sim.settledDownloads(), settled);
        QPushButton* button = answerButton(allow ? QStringLiteral("允许") : QStringLiteral("阻止"));
        ASSERT_NE(button, nullptr);
        button->click();
        for (uint32_t id : { base + 2, base + 3, base + 4 })
            settled.emplace_back(id, allow);
        EXPECT_EQ(sim.settledDownloads(), settled);
        EXPECT_TRUE(form->DownloadQueue1->Strip()->QuestionText().isEmpty());
        // Later ones of the page follow the answer, with no second question.
        item.id = base + 5;
        // After a yes the download goes straight to the folder; after a no it is refused outright,
        // so it is not held either way.
        const auto after = sim.beforeDownload(browser(), &item, "5.zip");
        EXPECT_EQ(after.continued, allow);
        EXPECT_FALSE(held(after));
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(form->DownloadQueue1->Strip()->QuestionText().isEmpty());
    }
}

// A finished download is told once and the engine is told to keep nothing of it, so a day of
// downloads leaves nothing behind there; one that waits finished on the question is kept until
// it is settled, as the engine reports it again then.
TEST_F(DownloadTest, TheEngineLetsGoOfEachFinishedDownloadButOneWaitingOnTheQuestion)
{
    std::vector<uint32_t> forgotten;
    SimDownloadItem item;
    // Each id is reported twice, first in progress and then complete. The expected list has it
    // once, so forgetting it at the first report or at both would fail.
    for (uint32_t id = 1; id <= 20; ++id) {
        item = SimDownloadItem();
        item.id = id;
        item.fullPath = (folder + QStringLiteral("/receipt%1.pdf").arg(id)).toStdU16String();
        item.inProgress = true;
        sim.downloadUpdated(browser(), item);
        item.inProgress = false;
        item.complete = true;
        sim.downloadUpdated(browser(), item);
        forgotten.push_back(id);
    }
    EXPECT_EQ(sim.forgottenDownloads(), forgotten);

    // A page of another host: its first goes as any other, its second finishes behind the question.
    item = SimDownloadItem();
    item.pageUrl = u"http://evil.example/export";
    item.id = 30;
    // The first of the page is not held, so its completion is final and id 30 is forgotten at
    // once.
    item.fullPath = sim.beforeDownload(browser(), &item, "a.csv").path;
    item.complete = true;
    sim.downloadUpdated(browser(), item);
    forgotten.push_back(30);
    item = SimDownloadItem();
    item.pageUrl = u"http://evil.example/export";
    item.id = 31;
    const auto answer = sim.beforeDownload(browser(), &item, "b.csv");
    ASSERT_TRUE(held(answer));
    item.fullPath = answer.path;
    // The test writes the file itself at the held path, so that there is something to move once
    // the answer comes.
    writeFile(QString::fromStdU16String(answer.path), "b\n");
    item.complete = true;
    sim.downloadUpdated(browser(), item);
    // Asserted because the button is used below; the wait also gives a wrongly early forget the
    // time to show.
    ASSERT_TRUE(WaitFor([&] { return answerButton(QStringLiteral("允许")) != nullptr; }));
    EXPECT_EQ(sim.forgottenDownloads(), forgotten);

    // Let go, the engine reports it again; placed in the folder, it is done with.
    answerButton(QStringLiteral("允许"))->click();
    EXPECT_EQ(sim.settledDownloads(), (SimEngine::SettledDownloads { { 31, true } }));
    sim.downloadUpdated(browser(), item);
    forgotten.push_back(31);
    EXPECT_EQ(sim.forgottenDownloads(), forgotten);
    // Found under its suggested name in the download folder and gone from the held one, so the
    // file was moved and not copied.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/b.csv")));
    EXPECT_FALSE(QFile::exists(QString::fromStdU16String(answer.path)));
}

TEST_F(DownloadTest, TheServicesDownloadsAreNeverHeldAndAPageOfAnotherHostStartsAfresh)
{
    SimDownloadItem item;
    // Four in a row under one name: past the number at which another host's page would have been
    // asked about.
    for (uint32_t id = 1; id <= 4; ++id) {
        item.id = id;
        EXPECT_FALSE(held(sim.beforeDownload(browser(), &item, "x.pdf")));
    }
    item.pageUrl = u"http://one.example/";
    item.id = 10;
    EXPECT_FALSE(held(sim.beforeDownload(browser(), &item, "a")));
    item.id = 11;
    EXPECT_TRUE(held(sim.beforeDownload(browser(), &item, "b")));
    ASSERT_TRUE(WaitFor([&] { return !form->DownloadQueue1->Strip()->QuestionText().isEmpty(); }));
    // The page went elsewhere: what waited is cancelled, the question goes, the new page gets its first.
    item.pageUrl = u"http://two.example/";
    item.id = 12;
    EXPECT_FALSE(held(sim.beforeDownload(browser(), &item, "c")));
    // Read straight after the new page's request, so the cancelling happens within that call. Id
    // 10 is absent because it was never held and so had nothing to settle.
    EXPECT_EQ(sim.settledDownloads(), (SimEngine::SettledDownloads { { 11, false } }));
    EXPECT_TRUE(WaitFor([&] { return form->DownloadQueue1->Strip()->QuestionText().isEmpty(); }));
}

TEST_F(DownloadTest, OpensAreCappedAtFiveAMinuteTheRestShownAsSaved)
{
    int64_t now = 0;
    // Replaces the fixture's leaping clock: with 20 seconds between reads, the limits tested here
    // would not be reached.
    form->DownloadQueue1->OpenClockMs = [&] { return now; };
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
        paths.push_back(writeFile(files.filePath(QStringLiteral("r%1.txt").arg(i)), "r\n").toStdString());
        sim.downloadUpdated(browser(), completeItem(QString::fromStdString(paths.back())));
    }
    // A tick sooner than a second after an open leaves the next for a later tick.
    form->Timer2Timer();
    now += 400;
    form->Timer2Timer();
    EXPECT_EQ(opened.size(), 1u);
    // Opens come at 0, 1400, 2400, 3400 and 4400 ms, which makes five. The tick at 5400 meets the
    // cap, and the last one, at 10400, is still within the same minute.
    for (int tick = 0; tick < 10; ++tick) {
        now += 1000;
        form->Timer2Timer();
    }
    EXPECT_EQ(opened.size(), 5u);
    EXPECT_TRUE(form->DownloadQueue1->PendingOpenList->empty());
    // Eight finished less five opened leaves three to be shown.
    EXPECT_TRUE(WaitFor([&] { return form->DownloadQueue1->Strip()->Text().count(QStringLiteral("已保存: ")) == 3; }))
        << form->DownloadQueue1->Strip()->Text().toStdString();
}
