// Downloads: saved without a dialog into the download folder chosen at start (beside the executable,
// or the user's own), and opened with their associated program a tick after they finish, unless
// the type is dangerous to open.
// While they run, the strip at the bottom shows them. A download stopped by a fault, or refused
// because its folder cannot be written, leaves nothing behind and is reported in the strip and in
// the one failure box, which does not block.
#include "shell/uminibrowser.h"

#include "engine/partial_download.h"
#include "shell/download_failure_box.h"
#include "shell/download_strip.h"

#include "engine/runtime_files.h"
#include "shell/ansi_text.h"
#include "engine/message_box.h"
#include "policies/data_folder_facts.h"
#include "policies/download_failure.h"
#include "policies/download_naming.h"
#include "policies/file_facts.h"
#include "policies/open_rating.h"
#include "policies/opener.h"
#include "shell/shell_messages.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <QDir>

std::string TMiniBrowserFrm::DownloadFolder()
{
    // The folder chosen at start holds for the whole run: once an upgrade has replaced the
    // executable, its path no longer resolves and would leave only a relative folder.
    if (const std::optional<DataFolders> kept = KeptDataFolders())
        return kept->download;
    return DownloadFolderOf(Narrow(ExecutablePath()));
}

void TMiniBrowserFrm::Chromium1BeforeDownload(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                              const ICefDownloadItem* downloadItem, const QString& suggestedName,
                                              ICefBeforeDownloadCallback* callback)
{
    if (!Chromium1->IsMainBrowser(browser) || !downloadItem || !downloadItem->is_valid() || !callback)
        return;
    const std::string folder = DownloadFolder();
    // A folder that cannot be made or written would fail the download out of the user's sight:
    // it is refused (the engine cancels it) and the user told why.
    DownloadFailure folderFault = DownloadFailure::NotAFault;
    if (!QDir().mkpath(Widen(folder)))
        folderFault = DownloadFailure::FolderNotCreatable;
    else if (::access(folder.c_str(), W_OK | X_OK) != 0)
        folderFault = DownloadFailure::FolderNotWritable;
    // The suggested name comes from the server: it is made a plain file name in the folder, short
    // enough for the folder's file system, and a file already there (or one another download is
    // about to write) keeps its name.
    const std::size_t limit = DownloadNameLimit(::pathconf(folder.c_str(), _PC_NAME_MAX));
    // A page's own blob: or data: content has no name of its own: it is named as the page names it.
    const std::string given = PageMadeDownloadName(Narrow(QString::fromStdU16String(downloadItem->get_url())),
                                                   Narrow(suggestedName),
                                                   Narrow(QString::fromStdU16String(downloadItem->get_mime_type())),
                                                   m_mainPageTitle);
    const std::string name = SafeDownloadName(given, limit);
    if (folderFault != DownloadFailure::NotAFault) {
        DownloadReport report;
        report.id = downloadItem->get_id();
        report.path = folder + "/" + name;
        report.stage = DownloadStage::Failed;
        report.failure = folderFault;
        postDownloadReport(report);
        return;
    }
    const std::string path = DownloadTargetPath(folder, name, [this](const std::string& candidate) {
        struct stat info;
        return ::lstat(candidate.c_str(), &info) == 0 || m_reservedDownloadPaths.count(candidate) > 0;
    }, limit);
    m_reservedDownloadPaths.insert(path);
    callback->cont(Widen(path).toStdU16String(), false);
}

void TMiniBrowserFrm::Chromium1DownloadUpdated(TChromium* /*Sender*/, const ICefBrowserRef& browser,
                                               const ICefDownloadItem* downloadItem,
                                               ICefDownloadItemCallback* /*callback*/)
{
    if (!Chromium1->IsMainBrowser(browser) || !downloadItem)
        return;
    const std::string path = Narrow(QString::fromStdU16String(downloadItem->get_full_path()));
    DownloadReport report;
    report.id = downloadItem->get_id();
    report.path = path;
    report.receivedBytes = downloadItem->get_received_bytes();
    report.totalBytes = downloadItem->get_total_bytes();
    if (downloadItem->is_interrupted()) {
        // A fault stopped it. Told once: the first report gives the name back.
        if (m_reservedDownloadPaths.erase(path) == 0)
            return;
        // The part the engine wrote is of no use to anyone and would hold the space. Only that:
        // the target's own name may hold a file the user has put there meanwhile.
        if (!path.empty())
            std::remove(PartialDownloadPath(path).c_str());
        report.failure = DownloadFailureFor(downloadItem->get_interrupt_reason());
        report.stage = DownloadStage::Failed;
        report.canceled = report.failure == DownloadFailure::NotAFault;
        postDownloadReport(report);
        return;
    }
    // A finished file holds its name on disk now, and a canceled one gives it back.
    if (downloadItem->is_complete() || downloadItem->is_canceled())
        m_reservedDownloadPaths.erase(path);
    if (downloadItem->is_complete()) {
        std::lock_guard<std::mutex> lock(PendingOpenLock);
        if (PendingOpenList)
            PendingOpenList->push_back(path);
    }
    if (downloadItem->is_complete())
        report.stage = DownloadStage::Finished;
    else if (downloadItem->is_canceled())
        report.canceled = true;
    else if (!downloadItem->is_in_progress())
        return;
    postDownloadReport(report);
}

void TMiniBrowserFrm::postDownloadReport(const DownloadReport& report)
{
    {
        std::lock_guard<std::mutex> lock(m_downloadReportLock);
        m_downloadReports.push_back(report);
        // One message carries every report queued before it is handled.
        if (m_downloadReports.size() > 1)
            return;
    }
    PostMessage(this, WM_SHELL_DOWNLOADS_CHANGED, 0, 0);
}

TDownloadStrip* TMiniBrowserFrm::DownloadStrip()
{
    // Over the bottom edge of the page, above the controls made before it.
    if (!DownloadStrip1)
        DownloadStrip1 = new TDownloadStrip(this);
    return DownloadStrip1;
}

void TMiniBrowserFrm::DownloadsChangedMsg()
{
    std::vector<DownloadReport> reports;
    {
        std::lock_guard<std::mutex> lock(m_downloadReportLock);
        reports.swap(m_downloadReports);
    }
    for (const DownloadReport& report : reports) {
        DownloadStrip()->ApplyReport(report);
        if (report.stage == DownloadStage::Failed && !report.canceled) {
            const size_t slash = report.path.find_last_of('/');
            DownloadFailures1->Add(
                { report.path.substr(slash + 1), report.failure, report.path.substr(0, slash) });
        }
    }
}

void TMiniBrowserFrm::RemoveLeftoverPartialDownloads()
{
    // Only this client writes in its download folder, and only one client runs on a profile: a
    // partial file there at start was left by a run that was stopped hard. Nothing below the
    // folder is looked at, and nothing but plain files of the engine's partial form is removed.
    const std::string folder = DownloadFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsPartialDownloadName(name))
            continue;
        const std::string path = folder + "/" + name;
        struct stat info;
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

void TMiniBrowserFrm::Timer2Timer()
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(PendingOpenLock);
        if (!PendingOpenList || PendingOpenList->empty())
            return;
        path = PendingOpenList->back();
        PendingOpenList->pop_back();
    }
    // Empty as a null-terminated text: dropped.
    if (path.c_str()[0] == '\0')
        return;
    if (IsDangerousToOpen(GatherFileFacts(path))) {
        // Saved, and said so where the user can find it.
        DownloadStrip()->ShowKept(path);
        return;
    }
    if (OpenFinishedDownload)
        OpenFinishedDownload(path);
    else
        OpenWithAssociatedProgram(path);
}
