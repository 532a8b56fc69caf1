// Downloads: saved without a dialog into the download folder chosen at start (beside the executable,
// or the user's own), and opened with their associated program a tick after they finish when the
// page that started them and their own address are the service's, the type is safe to open and
// the opens of the last minute leave room; any other is shown as saved. A page outside the service
// gets one download, and more only once the user allows them in the strip.
// While they run, the strip at the bottom shows them. A download stopped by a fault, or refused
// because its folder cannot be written, leaves nothing behind and is reported in the strip and in
// the one failure box, which does not block.
#include "shell/download_queue.h"

#include "engine/partial_download.h"
#include "engine/runtime_files.h"
#include "engine/tcefapplication.h"
#include "engine/tchromium.h"
#include "policies/data_folder_facts.h"
#include "policies/download_failure.h"
#include "policies/download_naming.h"
#include "policies/download_origin.h"
#include "policies/file_facts.h"
#include "policies/open_rating.h"
#include "policies/opener.h"
#include "shell/ansi_text.h"
#include "shell/download_failure_box.h"
#include "shell/shell_messages.h"
#include "site/service_scope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <QDir>

DownloadQueue::DownloadQueue(TChromium& chromium, QWidget* window)
    : m_chromium(chromium)
    , m_window(window)
    , m_failures(std::make_unique<DownloadFailureBox>(window))
{
    PendingOpenList = std::make_unique<TPendingOpenList>();
    m_openClock.start();
    // The profile's own list names what its engine was writing when a run was stopped hard: a
    // file of that form the list does not name is someone else's (the user's, another client's).
    if (GlobalCEFApp) {
        m_partialDownloads = std::make_unique<PartialDownloadRecord>(
            Narrow(GlobalCEFApp->Settings().user_data_path) + "/" + std::string(kPartialDownloadListName));
        m_partialDownloads->RemoveLeftovers();
    }
}

DownloadQueue::~DownloadQueue() = default;

std::string DownloadQueue::DownloadFolder()
{
    // The folder chosen at start holds for the whole run: once an upgrade has replaced the
    // executable, its path no longer resolves and would leave only a relative folder.
    if (const std::optional<DataFolders> kept = KeptDataFolders())
        return kept->download;
    return DownloadFolderOf(Narrow(ExecutablePath()));
}

void DownloadQueue::NoteMainPageTitle(const std::string& title)
{
    m_mainPageTitle = title;
}

void DownloadQueue::BeforeDownload(bool mainBrowser, const ICefDownloadItem* downloadItem,
                                   const QString& suggestedName, ICefBeforeDownloadCallback* callback)
{
    if (!mainBrowser || !downloadItem || !downloadItem->is_valid() || !callback)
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
        postReport(report);
        return;
    }
    const DownloadVerdict verdict = gateDownload(downloadItem);
    if (verdict == DownloadVerdict::Refuse)
        return;
    const std::string path = DownloadTargetPath(folder, name, [this](const std::string& candidate) {
        struct stat info;
        return ::lstat(candidate.c_str(), &info) == 0 || m_reservedPaths.count(candidate) > 0;
    }, limit);
    if (verdict == DownloadVerdict::Hold) {
        callback->hold(Widen(path).toStdU16String());
        return;
    }
    m_reservedPaths.insert(path);
    if (m_partialDownloads)
        m_partialDownloads->Add(PartialDownloadPath(path));
    callback->cont(Widen(path).toStdU16String(), false);
}

DownloadVerdict DownloadQueue::gateDownload(const ICefDownloadItem* downloadItem)
{
    const std::string page = Narrow(QString::fromStdU16String(downloadItem->get_page_url()));
    if (IsServiceAddress(page))
        return DownloadVerdict::Save;
    // The page's host, or its address where it has none (about:blank, data:).
    std::string host = OutsideServiceHost(page);
    if (host.empty())
        host = page;
    DownloadReport question;
    DownloadVerdict verdict;
    {
        std::lock_guard<std::mutex> lock(m_gateLock);
        if (m_gate.host != host) {
            // Another page: the question of the one before goes, and what waited on it with it.
            for (uint32_t id : m_gate.held)
                m_chromium.SettleHeldDownload(id, false);
            if (m_gate.state == DownloadGate::Asking)
                question.question = DownloadQuestion::Withdrawn;
            m_gate = PageDownloads();
            m_gate.host = host;
        }
        const DownloadGateStep step = GateDownload(m_gate.state);
        m_gate.state = step.next;
        verdict = step.verdict;
        if (verdict == DownloadVerdict::Hold)
            m_gate.held.insert(downloadItem->get_id());
        if (step.ask)
            question.question = DownloadQuestion::Asked;
    }
    if (question.question != DownloadQuestion::None) {
        question.questionHost = host;
        postReport(question);
    }
    return verdict;
}

void DownloadQueue::AnswerQuestion(bool allow)
{
    std::set<uint32_t> held;
    {
        std::lock_guard<std::mutex> lock(m_gateLock);
        m_gate.state = AnswerGate(m_gate.state, allow);
        held.swap(m_gate.held);
    }
    // Let go, they report to the strip as any other; refused, they end as cancelled.
    for (uint32_t id : held)
        m_chromium.SettleHeldDownload(id, allow);
}

void DownloadQueue::ForgetQuestion()
{
    {
        std::lock_guard<std::mutex> lock(m_gateLock);
        for (uint32_t id : m_gate.held)
            m_chromium.SettleHeldDownload(id, false);
        m_gate = PageDownloads();
    }
    if (m_strip)
        m_strip->WithdrawQuestion();
}

void DownloadQueue::DownloadUpdated(bool mainBrowser, const ICefDownloadItem* downloadItem)
{
    if (!mainBrowser || !downloadItem)
        return;
    bool held;
    {
        std::lock_guard<std::mutex> lock(m_gateLock);
        held = m_gate.held.count(downloadItem->get_id()) > 0;
    }
    const std::string path = Narrow(QString::fromStdU16String(downloadItem->get_full_path()));
    DownloadReport report;
    report.id = downloadItem->get_id();
    report.path = path;
    report.receivedBytes = downloadItem->get_received_bytes();
    report.totalBytes = downloadItem->get_total_bytes();
    if (downloadItem->is_interrupted()) {
        // A fault stopped it. Told once: the first report gives the name back.
        if (m_reservedPaths.erase(path) == 0)
            return;
        if (m_partialDownloads)
            m_partialDownloads->Remove(PartialDownloadPath(path));
        // The part the engine wrote is of no use to anyone and would hold the space. Only that:
        // the target's own name may hold a file the user has put there meanwhile.
        if (!path.empty())
            std::remove(PartialDownloadPath(path).c_str());
        report.failure = DownloadFailureFor(downloadItem->get_interrupt_reason());
        report.stage = DownloadStage::Failed;
        report.canceled = report.failure == DownloadFailure::NotAFault;
        postReport(report);
        return;
    }
    // A finished file holds its name on disk now, and a canceled one gives it back.
    if (downloadItem->is_complete() || downloadItem->is_canceled()) {
        m_reservedPaths.erase(path);
        if (m_partialDownloads)
            m_partialDownloads->Remove(PartialDownloadPath(path));
    }
    // One waiting behind the question shows once the user has let it go.
    if (held)
        return;
    // Only the service's own downloads are opened; any other stays saved, and says so.
    const bool service = IsServiceDownload(Narrow(QString::fromStdU16String(downloadItem->get_page_url())),
                                           Narrow(QString::fromStdU16String(downloadItem->get_url())));
    if (downloadItem->is_complete() && service) {
        std::lock_guard<std::mutex> lock(PendingOpenLock);
        if (PendingOpenList)
            PendingOpenList->push_back(path);
    }
    if (downloadItem->is_complete())
        report.stage = service ? DownloadStage::Finished : DownloadStage::Kept;
    else if (downloadItem->is_canceled())
        report.canceled = true;
    else if (!downloadItem->is_in_progress())
        return;
    postReport(report);
}

void DownloadQueue::postReport(const DownloadReport& report)
{
    {
        std::lock_guard<std::mutex> lock(m_reportLock);
        m_reports.push_back(report);
        // One message carries every report queued before it is handled.
        if (m_reports.size() > 1)
            return;
    }
    PostMessage(m_window, WM_SHELL_DOWNLOADS_CHANGED, 0, 0);
}

TDownloadStrip* DownloadQueue::Strip()
{
    // Over the bottom edge of the page, above the controls made before it.
    if (!m_strip) {
        m_strip = new TDownloadStrip(m_window);
        m_strip->QuestionAnswered = [this](bool allow) { AnswerQuestion(allow); };
    }
    return m_strip;
}

void DownloadQueue::ApplyReports()
{
    std::vector<DownloadReport> reports;
    {
        std::lock_guard<std::mutex> lock(m_reportLock);
        reports.swap(m_reports);
    }
    for (const DownloadReport& report : reports) {
        if (report.question == DownloadQuestion::Asked) {
            Strip()->AskMultipleDownloads(report.questionHost);
            continue;
        }
        if (report.question == DownloadQuestion::Withdrawn) {
            Strip()->WithdrawQuestion();
            continue;
        }
        Strip()->ApplyReport(report);
        if (report.stage == DownloadStage::Failed && !report.canceled) {
            const size_t slash = report.path.find_last_of('/');
            m_failures->Add(
                { report.path.substr(slash + 1), report.failure, report.path.substr(0, slash) });
        }
    }
}

void DownloadQueue::ReleasePendingOpens()
{
    std::lock_guard<std::mutex> lock(PendingOpenLock);
    PendingOpenList.reset();
}

void DownloadQueue::OpenNextFinished()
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
        Strip()->ShowKept(path);
        return;
    }
    switch (m_openHistory.TryOpen(OpenClockMs ? OpenClockMs() : m_openClock.elapsed())) {
    case OpenTurn::Open:
        break;
    case OpenTurn::Wait: {
        // Its turn comes on a later tick.
        std::lock_guard<std::mutex> lock(PendingOpenLock);
        if (PendingOpenList)
            PendingOpenList->push_back(path);
        return;
    }
    case OpenTurn::Keep:
        // No page opens more than a few programs a minute: the rest stay saved, as the strip says.
        Strip()->ShowKept(path);
        return;
    }
    if (OpenFinishedDownload)
        OpenFinishedDownload(path);
    else
        OpenWithAssociatedProgram(path);
}
