// Downloads: saved without a dialog into the download folder chosen at start (beside the executable,
// or the user's own), and opened with their associated program a tick after they finish, unless
// the type is dangerous to open.
// A download stopped by a fault leaves nothing behind and is reported in a box that does not block.
#include "shell/uminibrowser.h"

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
    QDir().mkpath(Widen(folder));
    // The suggested name comes from the server: it is made a plain file name in the folder, short
    // enough for the folder's file system, and a file already there (or one another download is
    // about to write) keeps its name.
    const std::size_t limit = DownloadNameLimit(::pathconf(folder.c_str(), _PC_NAME_MAX));
    const std::string name = SafeDownloadName(Narrow(suggestedName), limit);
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
    if (downloadItem->is_interrupted()) {
        // A fault stopped it. Told once: the first report gives the name back.
        if (m_reservedDownloadPaths.erase(path) == 0)
            return;
        // The part written is of no use to anyone, and would hold the name.
        std::remove(path.c_str());
        const DownloadFailure failure = DownloadFailureFor(downloadItem->get_interrupt_reason());
        if (failure != DownloadFailure::NotAFault) {
            const std::string name = path.substr(path.find_last_of('/') + 1);
            PostMessage(this, WM_SHELL_DOWNLOAD_FAILED, 0, 0, Widen(DownloadFailureMessage(name, failure)));
        }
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
    // Canceled or still in progress: nothing to queue.
}

void TMiniBrowserFrm::DownloadFailedMsg(const QString& text)
{
    // Not modal: the page goes on while the box is up.
    ShowMessageBoxNonModal(
        OneButtonBox(QStringLiteral("下载失败"), text, MessageBoxRequest::Icon::Warning, QStringLiteral("确定")), this);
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
    if (IsDangerousToOpen(GatherFileFacts(path)))
        return;
    if (OpenFinishedDownload)
        OpenFinishedDownload(path);
    else
        OpenWithAssociatedProgram(path);
}
