// Downloads the user can see over the simulated engine: the strip at the bottom of the window,
// the one failure box, what a failed or hard-stopped download leaves on disk, and the warning
// when the disk under the profile runs low.
#include "shell_fixture.h"

#include "policies/partial_download_record.h"

#include "engine/tcefapplication.h"
#include "policies/held_downloads.h"

#include "engine/partial_download.h"
#include "policies/data_folder_facts.h"
#include "policies/disk_space_facts.h"
#include "shell/disk_space_warning.h"
#include "shell/download_failure_box.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include <sys/mount.h>
#include <unistd.h>

namespace {
// Plays the engine's download callbacks against a real window and checks what the user would see
// and what is left on disk. A test obtains the path the shell chose from start(), then passes that
// path back with the same id to report() or interrupt(), and reads the strip's text, the failure
// boxes, the folder or the profile's list. Timers are stopped or fired by hand so that no test
// waits out a real interval, while WaitFor and SpinFor let posted work run. The disk space tests
// replace the free-space query and look for warnings among the recorded message boxes.
constexpr int64_t MiB = 1024 * 1024;


// A timer's tick now, as if its time had come.
void Fire(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); }

// A file that cannot be opened reads as a marker text, so a missing file can never compare equal
// to an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

class DownloadStripTest : public ShellTest {
protected:
    QTemporaryDir temp;
    // Only a path at first: useFolder() does not create the directory, so a test that needs it on
    // disk makes it itself. Expected box texts are built from this value.
    QString folder;
    std::vector<std::string> opened;
    std::vector<std::string> openedFolders;

    // The base set-up has to come first, because useFolder() dereferences the folders already
    // kept.
    void SetUp() override
    {
        ShellTest::SetUp();
        useFolder(temp.filePath(QStringLiteral("download")));
    }

    // The download folder of the run; kept before the window exists, as the entry keeps it.
    void useFolder(const QString& path)
    {
        folder = path;
        // Works on a copy of the kept folders and changes the download entry alone, so the other
        // folders of the run stay as they were.
        DataFolders folders = *KeptDataFolders();
        folders.download = path.toStdString();
        KeepDataFolders(folders);
    }

    void show()
    {
        showWithBrowser();
        form->Timer2->stop(); // ticks are driven by the test
        form->DownloadQueue1->OpenFinishedDownload = [this](const std::string& path) { opened.push_back(path); };
        strip()->OpenFolder = [this](const std::string& path) { openedFolders.push_back(path); };
    }

    TDownloadStrip* strip() const { return form->DownloadQueue1->Strip(); }

    // A download the shell accepted, with the engine's number id.
    std::u16string start(const QString& name, uint32_t id)
    {
        SimDownloadItem item;
        item.id = id;
        const auto answer = sim.beforeDownload(browser(), &item, name);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // helper returns the path.
        EXPECT_TRUE(answer.continued) << name.toStdString();
        return answer.path;
    }

    // A total of -1 stands for a length the server did not announce; the strip then shows the
    // amount received in place of a percentage. A complete report is no longer in progress, so the
    // two flags are always opposites here.
    void report(const std::u16string& path, uint32_t id, int64_t received, int64_t total, bool complete = false)
    {
        SimDownloadItem item;
        item.id = id;
        item.fullPath = path;
        item.inProgress = !complete;
        item.complete = complete;
        item.receivedBytes = received;
        item.totalBytes = total;
        sim.downloadUpdated(browser(), item);
    }

    // Carries no byte counts and marks the item neither complete nor canceled, so the reason
    // number alone decides which failure text appears.
    void interrupt(const std::u16string& path, uint32_t id, int reason)
    {
        SimDownloadItem item;
        item.id = id;
        item.fullPath = path;
        item.interrupted = true;
        item.interruptReason = reason;
        sim.downloadUpdated(browser(), item);
    }

    // Waits for the whole text, not a part of it: an extra, missing or reordered row makes this
    // time out and return false.
    bool stripShows(const QString& text)
    {
        return WaitFor([&] { return strip()->isVisible() && strip()->Text() == text; });
    }

    std::vector<QMessageBox*> failureBoxes() const
    {
        // Boxes are found by object name among the form's children. Hidden ones are left out, so a
        // dismissed box does not count even if its object still exists.
        std::vector<QMessageBox*> shown;
        for (QMessageBox* box : form->findChildren<QMessageBox*>(QStringLiteral("DownloadFailureBox"))) {
            if (box->isVisible())
                shown.push_back(box);
        }
        return shown;
    }
};

TEST_F(DownloadStripTest, ShowsEachRunningDownloadAtTheBottomAndGoesAfterTheLastHasEnded)
{
    show();
    EXPECT_FALSE(strip()->isVisible()) << "nothing is drawn while nothing downloads";
    const std::u16string zip = start(QStringLiteral("报表.zip"), 7);
    const std::u16string log = start(QStringLiteral("export.log"), 8);
    // 5 of 20 MiB gives the 25% expected below, and 15 of 20 gives 75%. The other download has
    // 3.25 MiB and no total, which shows as 3.2 MB.
    report(zip, 7, 5 * MiB, 20 * MiB);
    report(log, 8, 3 * MiB + MiB / 4, -1); // no length announced
    ASSERT_TRUE(stripShows(QStringLiteral("报表.zip  25%\nexport.log  3.2 MB")));
    report(zip, 7, 15 * MiB, 20 * MiB);
    ASSERT_TRUE(stripShows(QStringLiteral("报表.zip  75%\nexport.log  3.2 MB")));
    EXPECT_EQ(strip()->accessibleDescription(), strip()->Text());

    // Along the bottom edge, above the page, and no wider than what it shows.
    const QRect area = strip()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so a strip flush with the edge ends at
    // height - 1; after the resize to 700 that is 699.
    EXPECT_EQ(area.bottom(), form->height() - 1);
    EXPECT_EQ(area.left(), 0);
    EXPECT_LT(area.width(), form->width());
    EXPECT_LT(area.height(), 60);
    form->resize(1000, 700);
    EXPECT_TRUE(WaitFor([&] { return strip()->geometry().bottom() == 699; }));

    // It never takes the keyboard: nothing in it can hold the focus.
    EXPECT_EQ(strip()->focusPolicy(), Qt::NoFocus);
    for (QWidget* child : strip()->findChildren<QWidget*>())
        EXPECT_EQ(child->focusPolicy(), Qt::NoFocus) << child->metaObject()->className();

    // One ends: the other still runs, so the strip stays.
    report(zip, 7, 20 * MiB, 20 * MiB, true);
    ASSERT_TRUE(stripShows(QStringLiteral("报表.zip  完成\nexport.log  3.2 MB")));
    // The linger must not start while a download is still running, or the strip would vanish from
    // under export.log.
    EXPECT_FALSE(strip()->LingerTimer->isActive());
    report(log, 8, 4 * MiB, 4 * MiB, true);
    ASSERT_TRUE(stripShows(QStringLiteral("报表.zip  完成\nexport.log  完成")));
    EXPECT_TRUE(strip()->LingerTimer->isActive());
    EXPECT_LE(strip()->LingerTimer->interval(), 10000);
    // Fires the tick directly instead of waiting up to ten seconds for it.
    Fire(strip()->LingerTimer);
    EXPECT_TRUE(WaitFor([&] { return !strip()->isVisible(); }));

    // A new download while it lingers keeps it up.
    const std::u16string next = start(QStringLiteral("next.pdf"), 9);
    // The only download ends with its first report, so the strip is lingering when more.pdf
    // starts. The finished row must stay beside the new one, and the timer must stop.
    report(next, 9, MiB, MiB, true);
    ASSERT_TRUE(stripShows(QStringLiteral("next.pdf  完成")));
    const std::u16string more = start(QStringLiteral("more.pdf"), 10);
    report(more, 10, 0, MiB);
    ASSERT_TRUE(stripShows(QStringLiteral("next.pdf  完成\nmore.pdf  0%")));
    EXPECT_FALSE(strip()->LingerTimer->isActive());
}

TEST_F(DownloadStripTest, ManyDownloadsShowTheNewestThatFitAndCountTheOthers)
{
    show();
    form->resize(800, 600);
    for (uint32_t id = 1; id <= 5; ++id) {
        const std::u16string path = start(QStringLiteral("file%1.bin").arg(id), id);
        report(path, id, 0, MiB);
    }
    // Text() lists all five downloads, hence four line breaks, even though the labels have room
    // for fewer. This makes sure every report has arrived before the labels are counted.
    ASSERT_TRUE(WaitFor([&] { return strip()->isVisible() && strip()->Text().count('\n') == 4; }));
    std::vector<QString> shown;
    QString more;
    for (QLabel* label : strip()->findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        if (label->text().startsWith('+'))
            more = label->text();
        else
            shown.push_back(label->text());
    }
    // Sorted so that the comparison does not depend on the order in which findChildren returns the
    // labels.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<QString> { QStringLiteral("file4.bin  0%"), QStringLiteral("file5.bin  0%") }));
    // Five downloads less the two shown leaves three for the counter.
    EXPECT_EQ(more, QStringLiteral("+3"));
    EXPECT_LE(strip()->geometry().right(), 799);
    // Room again once the window is wider.
    form->resize(1500, 600);
    // Polled because the cells are laid out anew after the resize. At 1500 wide four names fit, up
    // from two at 800.
    EXPECT_TRUE(WaitFor([&] {
        int cells = 0;
        for (QLabel* label : strip()->findChildren<QLabel*>())
            cells += label->isVisible() && label->text().startsWith(QStringLiteral("file")) ? 1 : 0;
        return cells == 4;
    }));
}

TEST_F(DownloadStripTest, AFileKeptClosedStaysAsSavedWithItsFolderUntilClosed)
{
    show();
    const std::u16string path = start(QStringLiteral("setup.sh"), 3);
    writeFile(QString::fromStdU16String(path), "#!/bin/sh\necho hi\n", true);
    report(path, 3, 18, 18, true);
    ASSERT_TRUE(stripShows(QStringLiteral("setup.sh  完成")));
    form->Timer2Timer();
    ASSERT_TRUE(stripShows(QStringLiteral("已保存: setup.sh")));
    EXPECT_TRUE(opened.empty());

    // The linger passes; the saved file stays in sight.
    Fire(strip()->LingerTimer);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(strip()->isVisible());
    EXPECT_EQ(strip()->Text(), QStringLiteral("已保存: setup.sh"));

    QPushButton* folderButton = nullptr;
    for (QPushButton* button : strip()->findChildren<QPushButton*>()) {
        if (button->isVisible() && button->text() == QStringLiteral("打开文件夹"))
            folderButton = button;
    }
    ASSERT_NE(folderButton, nullptr);
    QWidget* focused = QApplication::focusWidget();
    folderButton->click();
    EXPECT_EQ(openedFolders, std::vector<std::string> { folder.toStdString() });
    EXPECT_EQ(QApplication::focusWidget(), focused);

    QToolButton* close = nullptr;
    for (QToolButton* button : strip()->findChildren<QToolButton*>()) {
        if (button->isVisible())
            close = button;
    }
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_TRUE(WaitFor([&] { return !strip()->isVisible(); }));
    EXPECT_TRUE(QFile::exists(QString::fromStdU16String(path)));
}

TEST_F(DownloadStripTest, ACanceledDownloadLeavesTheStripAndAFailedOneShowsItsReason)
{
    show();
    const std::u16string a = start(QStringLiteral("a.bin"), 1);
    const std::u16string b = start(QStringLiteral("b.bin"), 2);
    report(a, 1, MiB, 4 * MiB);
    report(b, 2, MiB, 4 * MiB);
    ASSERT_TRUE(stripShows(QStringLiteral("a.bin  25%\nb.bin  25%")));
    // Filled in by hand because neither report() nor interrupt() sets the canceled flag.
    SimDownloadItem canceled;
    canceled.id = 1;
    canceled.canceled = true;
    canceled.fullPath = a;
    sim.downloadUpdated(browser(), canceled);
    interrupt(b, 2, 22); // the network went
    ASSERT_TRUE(stripShows(QStringLiteral("b.bin  下载失败: 网络连接中断")));
    // One box for two ended downloads: the failure of b.bin raised it, and the cancel of a.bin
    // raised none.
    EXPECT_EQ(failureBoxes().size(), 1u);
    Fire(strip()->LingerTimer);
    EXPECT_TRUE(WaitFor([&] { return !strip()->isVisible(); }));
    // The box is the place that must be acknowledged: it stays after the strip has gone.
    EXPECT_EQ(failureBoxes().size(), 1u);
}

TEST_F(DownloadStripTest, FailuresOfTheMomentShareOneBoxAboveTheClientOnly)
{
    show();
    const std::u16string a = start(QStringLiteral("a.bin"), 1);
    const std::u16string b = start(QStringLiteral("b.bin"), 2);
    const std::u16string c = start(QStringLiteral("c.bin"), 3);
    interrupt(a, 1, 3); // disk full
    interrupt(b, 2, 22); // network
    ASSERT_TRUE(WaitFor([&] { return !failureBoxes().empty(); }));
    interrupt(c, 3, 30); // the server failed
    ASSERT_TRUE(WaitFor([&] { return failureBoxes().front()->text().contains(QStringLiteral("c.bin")); }));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(failureBoxes().size(), 1u);
    QMessageBox* box = failureBoxes().front();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("下载失败"));
    EXPECT_EQ(box->text(),
        QStringLiteral("下载失败\na.bin\n磁盘空间不足\n%1\n\nb.bin\n网络连接中断\n\nc.bin\n其他错误").arg(folder));
    // Kept above the client's window, not above every application, and the page goes on.
    EXPECT_EQ(box->parentWidget(), form.get());
    EXPECT_FALSE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_TRUE(boxes.empty()) << "the box asks nothing";

    // Acknowledged, the list starts afresh.
    box->buttons().front()->click();
    ASSERT_TRUE(WaitFor([&] { return failureBoxes().empty(); }));
    const std::u16string d = start(QStringLiteral("d.bin"), 4);
    interrupt(d, 4, 22);
    ASSERT_TRUE(WaitFor([&] { return failureBoxes().size() == 1; }));
    EXPECT_EQ(failureBoxes().front()->text(), QStringLiteral("下载失败\nd.bin\n网络连接中断"));
}

TEST_F(DownloadStripTest, AFailureRemovesOnlyItsOwnPartialFileNeverAFileTheUserPutUnderTheName)
{
    show();
    const std::u16string target = start(QStringLiteral("报表.pdf"), 5);
    const QString path = QString::fromStdU16String(target);
    // The part has a name of its own derived from the final path, which is what lets the clean-up
    // tell it from a file saved under the final name.
    const QString partial = QString::fromStdString(PartialDownloadPath(path.toStdString()));
    writeFile(partial, "part of the download");
    // Meanwhile the user saves a file of their own under the final name.
    writeFile(path, "the user's own");
    interrupt(target, 5, 22);
    ASSERT_TRUE(WaitFor([&] { return !failureBoxes().empty(); }));
    // Checked without a further wait, so the part has to be gone by the time the box is visible.
    EXPECT_FALSE(QFile::exists(partial));
    EXPECT_EQ(readFile(path), QByteArray("the user's own"));
}

TEST_F(DownloadStripTest, AFolderThatCannotBeMadeRefusesTheDownloadAndSaysWhy)
{
    // A file stands where the folder would be made.
    writeFile(temp.filePath(QStringLiteral("blocked")), "not a folder");
    // Replaces the folder chosen in SetUp(). A directory cannot be created beneath a regular file,
    // whatever rights the user has, so this fails for root too.
    useFolder(temp.filePath(QStringLiteral("blocked/download")));
    show();
    SimDownloadItem item;
    item.id = 11;
    // Calls the engine directly because start() expects the download to be accepted.
    EXPECT_FALSE(sim.beforeDownload(browser(), &item, QStringLiteral("报表.pdf")).continued);
    ASSERT_TRUE(WaitFor([&] { return failureBoxes().size() == 1; }));
    EXPECT_EQ(failureBoxes().front()->text(), QStringLiteral("下载失败\n报表.pdf\n无法创建下载文件夹\n%1").arg(folder));
    EXPECT_TRUE(stripShows(QStringLiteral("报表.pdf  下载失败: 无法创建下载文件夹")));
}

TEST_F(DownloadStripTest, AFolderThatCannotBeWrittenRefusesTheDownloadAndSaysWhy)
{
    // Read-only for everyone, root included: a read-only mount of the folder on itself.
    QDir().mkpath(folder);
    const QByteArray where = QFile::encodeName(folder);
    if (::mount(where.constData(), where.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "the folder cannot be mounted read-only here (needs root)";
    // Linux ignores the read-only flag on the first bind, so a second call remounts it. The result
    // is only kept here and asserted after the unmount.
    const bool readOnly = ::mount(nullptr, where.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    show();
    SimDownloadItem item;
    item.id = 12;
    const bool continued = sim.beforeDownload(browser(), &item, QStringLiteral("报表.pdf")).continued;
    // Outcomes are stored and asserted after umount: a failing ASSERT returns at once and would
    // leave the mount in place, with the temporary directory undeletable.
    const bool boxShown = WaitFor([&] { return failureBoxes().size() == 1; });
    ::umount(where.constData());
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(continued);
    ASSERT_TRUE(boxShown);
    EXPECT_EQ(failureBoxes().front()->text(), QStringLiteral("下载失败\n报表.pdf\n无法写入下载文件夹\n%1").arg(folder));
}

TEST_F(DownloadStripTest, PartialFilesThisProfileLeftGoAtTheNextStartAndNothingElse)
{
    QDir().mkpath(folder + "/sub");
    QTemporaryDir outside;
    const QString outsideFile = writeFile(outside.filePath("mine.download"), "outside");
    // What the profile's list names, as a run stopped hard leaves it.
    const QString profile = GlobalCEFApp->Settings().user_data_path;
    QDir().mkpath(profile);
    {
        // The inner block ends the record's life before the window starts, so the new run works
        // from the list on disk. Five names are listed, and gone.download has no file, which must
        // do no harm.
        PartialDownloadRecord record(profile.toStdString() + "/" + std::string(kPartialDownloadListName));
        for (const QString& name : { QStringLiteral("big-report.zip.download"), QStringLiteral("报表.pdf.download"),
                                     QStringLiteral("folder.download"), QStringLiteral("link.download"),
                                     QStringLiteral("gone.download") })
            record.Add((folder + "/" + name).toStdString());
    }
    writeFile(folder + "/big-report.zip.download", QByteArray(1100 * 1024, 'x'));
    writeFile(folder + "/报表.pdf.download", "part");
    // None of these is on the list. other.zip.download has the very ending of a partial file and
    // still must stay, because the list decides and not the name.
    const QStringList kept = {
        writeFile(folder + "/big-report.zip", "finished earlier"),
        writeFile(folder + "/notes.download.txt", "not the engine's form"),
        writeFile(folder + "/other.zip.download", "another client's part, or the user's own file"),
        writeFile(folder + "/sub/deeper.zip.download", "below the folder"),
    };
    // This directory and the link after it are listed, yet both must survive: only regular files
    // are removed.
    QDir().mkpath(folder + "/folder.download");
    QFile::link(outsideFile, folder + "/link.download");

    show();
    // Hidden and system entries are included so that a leftover of any sort would show up in the
    // comparison.
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    // Of the listed names, just big-report.zip.download and 报表.pdf.download are gone.
    EXPECT_EQ(left,
        QStringList({ "big-report.zip", "folder.download", "link.download", "notes.download.txt",
                      "other.zip.download", "sub" }));
    for (const QString& path : kept)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    // The link was not followed either: its target outside the folder is untouched.
    EXPECT_EQ(readFile(outsideFile), QByteArray("outside"));

    // A download's part is listed while the engine writes it, and only then.
    const QString list = profile + "/" + QString::fromLatin1(kPartialDownloadListName.data(), int(kPartialDownloadListName.size()));
    EXPECT_FALSE(QFile::exists(list));
    const std::u16string target = start(QStringLiteral("a.bin"), 21);
    // An entry is the final path in UTF-8 with .download added, ended by a zero byte. The
    // QByteArray supplies that byte, since appending a "\0" literal would add nothing.
    EXPECT_EQ(readFile(list), QString::fromStdU16String(target).toUtf8() + ".download" + QByteArray(1, '\0'));
    SimDownloadItem done;
    done.id = 21;
    done.complete = true;
    done.fullPath = target;
    sim.downloadUpdated(browser(), done);
    // With its last entry gone the list file itself is removed, not left empty.
    EXPECT_FALSE(QFile::exists(list));
}

// ^Free space under the profile

class DiskSpaceTest : public ShellTest {
protected:
    std::vector<std::string> asked;
    // What the replaced query answers. The lambda reads it at each call, so a test changes the
    // disk's state by assigning here before firing the timer; nullopt plays a failed query.
    std::optional<uint64_t> free = 10 * MiB;

    void makeWindow()
    {
        form = std::make_unique<TMiniBrowserFrm>();
        // Before the event loop runs the first check.
        form->DiskSpaceWarning1->FreeBytes = [this](const std::string& folder) {
            asked.push_back(folder);
            return free;
        };
        form->show();
    }

    std::vector<MessageBoxRequest> warnings() const
    {
        // Other questions are recorded in the same list, so the caption picks out the disk
        // warnings.
        std::vector<MessageBoxRequest> found;
        for (const MessageBoxRequest& box : boxes) {
            if (box.caption == QStringLiteral("磁盘空间不足"))
                found.push_back(box);
        }
        return found;
    }
};

TEST_F(DiskSpaceTest, AtStartLowSpaceUnderTheProfileIsToldOnceWithoutBlocking)
{
    makeWindow();
    ASSERT_TRUE(WaitFor([&] { return warnings().size() == 1; }));
    const std::string profile = GlobalCEFApp->Settings().user_data_path.toStdString();
    EXPECT_EQ(asked.front(), profile);
    const MessageBoxRequest warning = warnings().front();
    EXPECT_TRUE(warning.text.startsWith(QStringLiteral("磁盘空间不足\n")));
    EXPECT_TRUE(warning.text.contains(QString::fromStdString(profile)));
    EXPECT_TRUE(warning.text.contains(QStringLiteral("10 MB")));
    EXPECT_FALSE(warning.topMost);
    EXPECT_EQ(warning.icon, MessageBoxRequest::Icon::Warning);

    // The later checks run every few minutes; low still, they stay quiet.
    EXPECT_TRUE(form->DiskSpaceWarning1->CheckTimer->isActive());
    EXPECT_LE(form->DiskSpaceWarning1->CheckTimer->interval(), 10 * 60 * 1000);
    // Still 10 MiB here, then 2 MiB at the next tick: even a further fall brings no second warning
    // while space has stayed low.
    Fire(form->DiskSpaceWarning1->CheckTimer);
    free = 2 * MiB;
    Fire(form->DiskSpaceWarning1->CheckTimer);
    EXPECT_EQ(warnings().size(), 1u);
    // Room is made, then the disk fills again: told again.
    free = 10ull * 1024 * MiB;
    // This check sees 10 GiB and makes the warning due again; without it the 30 MiB below would
    // count as the same shortage and stay quiet.
    Fire(form->DiskSpaceWarning1->CheckTimer);
    free = 30 * MiB;
    Fire(form->DiskSpaceWarning1->CheckTimer);
    ASSERT_EQ(warnings().size(), 2u);
    EXPECT_TRUE(warnings().back().text.contains(QStringLiteral("30 MB")));
}

TEST_F(DiskSpaceTest, EnoughSpaceOrAFailedQueryIsQuiet)
{
    free = 65 * MiB;
    makeWindow();
    ASSERT_TRUE(WaitFor([&] { return !asked.empty(); }));
    free = std::nullopt;
    Fire(form->DiskSpaceWarning1->CheckTimer);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(warnings().empty());
}

TEST(DiskSpaceFacts, FreeSpaceIsTheFileSystemsOwnFigureAlsoForAFolderNotYetMade)
{
    QTemporaryDir temp;
    const QStorageInfo storage(temp.path());
    // None of these three levels exists, so the figure has to come from the file system that holds
    // the temporary directory.
    const std::optional<uint64_t> free = FreeDiskBytes(temp.filePath("not/made/yet").toStdString());
    ASSERT_TRUE(free.has_value());
    // Another process may write meanwhile: the two figures agree within a little.
    const int64_t difference = static_cast<int64_t>(*free) - storage.bytesAvailable();
    // The difference is signed and compared by size, because space may have been used or freed
    // between the two readings.
    EXPECT_LT(std::llabs(difference), 64 * MiB) << *free << " vs " << storage.bytesAvailable();
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(FreeDiskBytes("").has_value());
}

// ^Downloads held behind the question

// A page of another host gets one download; its second goes on out of sight until the user
// answers, and then becomes its file in the download folder or leaves nothing anywhere.
TEST_F(DownloadStripTest, AHeldDownloadBecomesItsOwnFileOnceAllowedAndLeavesNothingOnceBlocked)
{
    enum class Before { Ended, Running, Failed }; // where the held transfer stands at the answer
    struct Case {
        const char* name;
        Before before;
        bool allow;
    };
    const Case cases[] = {
        { "ended, allowed", Before::Ended, true },
        { "running, allowed, its name taken meanwhile", Before::Running, true },
        { "failed, allowed", Before::Failed, true },
        { "ended, blocked", Before::Ended, false },
        { "running, blocked", Before::Running, false },
        { "failed, blocked", Before::Failed, false },
    };
    show();
    const QString heldFolder = GlobalCEFApp->Settings().user_data_path + QLatin1Char('/')
        + QLatin1String(kHeldDownloadFolderName.data());
    SimEngine::SettledDownloads settled;
    uint32_t id = 0;
    // Whether a line of the strip is the file's: "name  45%", "name  完成", "已保存: name"...
    const auto stripShowsFile = [&](const QString& file) {
        const QStringList lines = strip()->Text().split(QLatin1Char('\n'));
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(file + QStringLiteral("  ")) || line == QStringLiteral("已保存: ") + file;
        });
    };
    // Once what is on its way has arrived, the held download shows nowhere in the strip, neither
    // by its name nor by its held place, and is not in the download folder.
    const auto expectNothingOfIt = [&](const QString& name, const QString& place) {
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(strip()->Text().contains(name)) << strip()->Text().toStdString();
        EXPECT_FALSE(stripShowsFile(QFileInfo(place).fileName())) << strip()->Text().toStdString();
        EXPECT_FALSE(QFile::exists(folder + "/" + name));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("held%1.csv").arg(id + 2);
        SimDownloadItem item;
        item.pageUrl = QStringLiteral("http://page%1.example/export").arg(id).toStdU16String();
        item.id = ++id;
        ASSERT_EQ(QFileInfo(QString::fromStdU16String(sim.beforeDownload(browser(), &item, "first.csv").path))
                      .absolutePath(),
                  folder);
        item.id = ++id;
        const auto answer = sim.beforeDownload(browser(), &item, name);
        ASSERT_TRUE(answer.continued);
        const QString place = QString::fromStdU16String(answer.path);
        ASSERT_EQ(QFileInfo(place).absolutePath(), heldFolder);
        const QString partial = place + QStringLiteral(".download");
        ASSERT_TRUE(WaitFor([&] { return !strip()->QuestionText().isEmpty(); }));

        // The engine at work before the answer: nothing of it shows, and a fault's part goes.
        item.fullPath = answer.path;
        item.receivedBytes = 5;
        item.totalBytes = 11;
        if (c.before == Before::Ended) {
            writeFile(place, "the answer\n");
            item.complete = true;
        } else {
            writeFile(partial, "the a");
            item.inProgress = true;
        }
        sim.downloadUpdated(browser(), item);
        if (c.before == Before::Failed) {
            item.inProgress = false;
            item.interrupted = true;
            item.interruptReason = 22; // the network went
            sim.downloadUpdated(browser(), item);
            EXPECT_FALSE(QFile::exists(partial));
        }
        ASSERT_NO_FATAL_FAILURE(expectNothingOfIt(name, place));

        QPushButton* button = nullptr;
        for (QPushButton* candidate : strip()->findChildren<QPushButton*>()) {
            if (candidate->text() == (c.allow ? QStringLiteral("允许") : QStringLiteral("阻止")) && candidate->isVisible())
                button = candidate;
        }
        ASSERT_NE(button, nullptr);
        button->click();
        settled.emplace_back(item.id, c.allow);
        EXPECT_EQ(sim.settledDownloads(), settled);

        if (!c.allow) {
            // Gone at once; what the engine still writes before its cancel takes effect goes with
            // the cancel.
            EXPECT_FALSE(QFile::exists(place));
            EXPECT_FALSE(QFile::exists(partial));
            if (c.before == Before::Running) {
                writeFile(partial, "the answ");
                sim.downloadUpdated(browser(), item);
                EXPECT_TRUE(QFile::exists(partial)) << "still running: its file is the engine's";
                item.inProgress = false;
                item.canceled = true;
                sim.downloadUpdated(browser(), item);
            }
            EXPECT_FALSE(QFile::exists(partial));
            ASSERT_NO_FATAL_FAILURE(expectNothingOfIt(name, place));
            EXPECT_TRUE(failureBoxes().empty());
            continue;
        }
        // Let go, the engine tells where it stands, and from there it is a download as any other.
        sim.downloadUpdated(browser(), item);
        if (c.before == Before::Failed) {
            ASSERT_TRUE(WaitFor([&] { return strip()->Text().contains(name + QStringLiteral("  下载失败: 网络连接中断")); }))
                << strip()->Text().toStdString();
            ASSERT_TRUE(WaitFor([&] { return !failureBoxes().empty(); }));
            EXPECT_TRUE(failureBoxes().front()->text().contains(name + QStringLiteral("\n网络连接中断")));
            failureBoxes().front()->buttons().front()->click();
            EXPECT_FALSE(QFile::exists(folder + "/" + name));
            continue;
        }
        QString saved = folder + "/" + name;
        if (c.before == Before::Running) {
            ASSERT_TRUE(WaitFor([&] { return strip()->Text().contains(name + QStringLiteral("  45%")); }))
                << strip()->Text().toStdString();
            // The user saves a file of that name meanwhile: it stays, and the download takes the next.
            writeFile(saved, "the user's\n");
            QFile::remove(partial);
            writeFile(place, "the answer\n");
            item.inProgress = false;
            item.complete = true;
            sim.downloadUpdated(browser(), item);
            EXPECT_EQ(readFile(saved), "the user's\n");
            saved = folder + "/" + QStringLiteral("held%1 (1).csv").arg(item.id);
        }
        EXPECT_EQ(readFile(saved), "the answer\n");
        EXPECT_FALSE(QFile::exists(place));
        const QString shown = QStringLiteral("已保存: ") + QFileInfo(saved).fileName();
        EXPECT_TRUE(WaitFor([&] { return strip()->Text().contains(shown); })) << strip()->Text().toStdString();
        // A later word of the engine about it changes nothing.
        sim.downloadUpdated(browser(), item);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(strip()->Text().count(QFileInfo(saved).fileName()), 1) << strip()->Text().toStdString();
    }
    // Nothing is left in the held folder, and nothing was opened: the page is not the service's.
    EXPECT_TRUE(QDir(heldFolder).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty())
        << QDir(heldFolder).entryList(QDir::Files).join(' ').toStdString();
    form->Timer2Timer();
    EXPECT_TRUE(opened.empty());

    // One still waiting when the window goes was never let go: its file goes with the window.
    SimDownloadItem item;
    item.pageUrl = u"http://last.example/export";
    item.id = ++id;
    sim.beforeDownload(browser(), &item, "first.csv");
    item.id = ++id;
    const QString place = QString::fromStdU16String(sim.beforeDownload(browser(), &item, "last.csv").path);
    ASSERT_EQ(QFileInfo(place).absolutePath(), heldFolder);
    writeFile(place, "never answered\n");
    form.reset();
    EXPECT_FALSE(QFile::exists(place));
}
