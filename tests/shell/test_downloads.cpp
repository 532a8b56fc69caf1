// Downloads over the simulated engine: where they are saved, and how finished ones are opened.
#include "shell_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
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
    std::vector<std::string> opened;
    QTemporaryDir files;
    QString folder = QString::fromStdString(TMiniBrowserFrm::DownloadFolder());

    void SetUp() override
    {
        ShellTest::SetUp();
        QDir(folder).removeRecursively();
        showWithBrowser();
        form->Timer2->stop(); // ticks are driven by the test
        form->OpenFinishedDownload = [this](const std::string& path) { opened.push_back(path); };
    }

    void TearDown() override
    {
        ShellTest::TearDown();
        QDir(folder).removeRecursively();
    }
};

TEST_F(DownloadTest, SavesSilentlyIntoTheDownloadFolderBesideTheExecutable)
{
    SimDownloadItem item;
    const auto answer = sim.beforeDownload(browser(), &item, QStringLiteral("报表.xlsx"));
    ASSERT_TRUE(answer.continued);
    EXPECT_FALSE(answer.showDialog);
    EXPECT_EQ(QString::fromStdU16String(answer.path), folder + QStringLiteral("/报表.xlsx"));
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_TRUE(folder.endsWith("/download"));

    const auto unnamed = sim.beforeDownload(browser(), &item, QString());
    EXPECT_EQ(QString::fromStdU16String(unnamed.path), folder + "/DownloadedFile");
}

TEST_F(DownloadTest, HostileNamesStayInsideAndExistingFilesAreKept)
{
    SimDownloadItem item;
    for (const QString& name : { QStringLiteral("../../etc/passwd"), QStringLiteral("/tmp/x.sh"),
                                 QStringLiteral("..\\..\\win.ini"), QStringLiteral("a\nb.txt"), QStringLiteral("..") }) {
        SCOPED_TRACE(name.toStdString());
        const QString path = QString::fromStdU16String(sim.beforeDownload(browser(), &item, name).path);
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith('.'));
    }
    writeFile(folder + "/report.pdf", "old");
    const auto first = sim.beforeDownload(browser(), &item, "report.pdf");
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
    sim.downloadUpdated(sim.openPopup(), completeItem(files.filePath("a.pdf")));
    form->Timer2Timer();
    EXPECT_TRUE(form->PendingOpenList->empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(DownloadTest, OpensOneFinishedFileATickNewestFirst)
{
    const QString a = writeFile(files.filePath("a.pdf"), "%PDF-1.4\n");
    const QString b = writeFile(files.filePath("b.txt"), "text\n");
    sim.downloadUpdated(browser(), completeItem(a));
    sim.downloadUpdated(browser(), completeItem(b));
    // The same item reported complete twice is opened twice.
    sim.downloadUpdated(browser(), completeItem(b));
    SimDownloadItem running;
    running.inProgress = true;
    running.fullPath = a.toStdU16String();
    SimDownloadItem canceled;
    canceled.canceled = true;
    sim.downloadUpdated(browser(), running);
    sim.downloadUpdated(browser(), canceled);

    std::vector<std::string> expected { b.toStdString(), b.toStdString(), a.toStdString() };
    for (size_t tick = 1; tick <= expected.size(); ++tick) {
        form->Timer2Timer();
        EXPECT_EQ(opened, std::vector<std::string>(expected.begin(), expected.begin() + tick));
    }
    form->Timer2Timer();
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(DownloadTest, DangerousFilesAreSavedButNeverOpenedAndEmptyEntriesAreDropped)
{
    const QString script = writeFile(files.filePath("setup.sh"), "#!/bin/sh\necho hi\n", true);
    const QString entry = writeFile(files.filePath("app.desktop"), "[Desktop Entry]\nType=Application\nExec=sh\n");
    const QString program = writeFile(files.filePath("tool.exe"), "MZ\x90\x00");
    const QString document = writeFile(files.filePath("invoice.pdf"), "%PDF-1.4\n");
    for (const QString& path : { document, script, entry, program })
        sim.downloadUpdated(browser(), completeItem(path));
    sim.downloadUpdated(browser(), completeItem(QString()));
    for (int tick = 0; tick < 5; ++tick)
        form->Timer2Timer();
    EXPECT_EQ(opened, std::vector<std::string> { document.toStdString() });
    EXPECT_TRUE(form->PendingOpenList->empty());
    EXPECT_TRUE(QFile::exists(script));
}

TEST_F(DownloadTest, TheTimerOpensFinishedFilesOnItsOwn)
{
    const QString document = writeFile(files.filePath("notes.txt"), "notes\n");
    form->Timer2->start();
    sim.downloadUpdated(browser(), completeItem(document));
    EXPECT_TRUE(WaitFor([&] { return opened.size() == 1; }, 2500));
}

TEST_F(DownloadTest, ACanceledDownloadGivesItsNameBack)
{
    SimDownloadItem item;
    const auto first = sim.beforeDownload(browser(), &item, "statement.txt");
    EXPECT_EQ(QString::fromStdU16String(sim.beforeDownload(browser(), &item, "statement.txt").path),
              folder + "/statement (1).txt");
    SimDownloadItem canceled;
    canceled.canceled = true;
    canceled.fullPath = first.path;
    sim.downloadUpdated(browser(), canceled);
    EXPECT_EQ(sim.beforeDownload(browser(), &item, "statement.txt").path, first.path);
}

TEST_F(DownloadTest, APagesNamelessBlobTakesThePagesTitleAndItsTypesExtension)
{
    sim.titleChange(browser(), QStringLiteral("季度报表"));
    SimDownloadItem item;
    item.url = u"blob:http://api.quelmarsaas.example/aef32503-48e4-4101-8f5d-052ebc430e91";
    item.mimeType = u"application/pdf";
    const auto answer = sim.beforeDownload(browser(), &item, QStringLiteral("aef32503-48e4-4101-8f5d-052ebc430e91"));
    EXPECT_EQ(QString::fromStdU16String(answer.path), folder + QStringLiteral("/季度报表.pdf"));
}
