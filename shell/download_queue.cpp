// Downloads: saved without a dialog into the download folder chosen at start (beside the executable,
// or the user's own), and opened with their associated program a tick after they finish when the
// page that started them and their own address are the service's, the type is safe to open and
// the opens of the last minute leave room; any other is shown as saved. A page outside the service
// gets one download, and more only once the user allows them in the strip: meanwhile they go on
// into a folder of the profile, and are moved into the download folder once allowed.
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
#include "policies/file_move.h"
#include "policies/open_rating.h"
#include "policies/opener.h"
#include "shell/ansi_text.h"
#include "shell/download_failure_box.h"
#include "shell/shell_messages.h"
#include "site/service_scope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <QDir>

namespace {
// A held download's file taking its place: names another download or the user took meanwhile are
// passed over this many times at most.
constexpr int kMoveTries = 8;

// Why a download cannot be saved in the folder; NotAFault when it can (made where it was missing).
DownloadFailure DownloadFolderFault(const std::string& folder)
{
    if (!QDir().mkpath(Widen(folder)))
        return DownloadFailure::FolderNotCreatable;
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return DownloadFailure::FolderNotWritable;
    return DownloadFailure::NotAFault;
}

// The path for a file of that name in the folder that neither a file there nor another download
// (reserved) has.
std::string FreeDownloadPath(const std::string& folder, const std::string& name, std::size_t limit,
                             const std::unordered_set<std::string>& reserved)
{
    return DownloadTargetPath(folder, name, [&reserved](const std::string& candidate) {
        struct stat info;
        return ::lstat(candidate.c_str(), &info) == 0 || reserved.count(candidate) > 0;
    }, limit);
}
} // namespace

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
        const std::string profile = Narrow(GlobalCEFApp->Settings().user_data_path);
        m_partialDownloads = std::make_unique<PartialDownloadRecord>(profile + "/" + std::string(kPartialDownloadListName));
        m_partialDownloads->RemoveLeftovers();
        // Downloads that waited behind the question when a run ended were never let go.
        m_held = std::make_unique<HeldDownloads>(profile + "/" + std::string(kHeldDownloadFolderName));
        m_held->RemoveLeftovers();
    }
}

DownloadQueue::~DownloadQueue()
{
    // What still waits on the question when the window goes was never let go: its files go with
    // it (a run that ends hard leaves them to the next start).
    if (m_held)
        m_held->RemoveLeftovers();
}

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
    const DownloadFailure folderFault = DownloadFolderFault(folder);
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
    if (verdict == DownloadVerdict::Hold) {
        // It goes on out of the user's sight, and gets its name in the folder once let go.
        const std::string place = m_held ? m_held->Hold(downloadItem->get_id(), name) : std::string();
        if (place.empty()) {
            DownloadReport report;
            report.id = downloadItem->get_id();
            report.path = (m_held ? m_held->Folder() : folder) + "/" + name;
            report.stage = DownloadStage::Failed;
            report.failure = DownloadFailure::FolderNotCreatable;
            postReport(report);
            return;
        }
        callback->cont(Widen(place).toStdU16String(), false);
        return;
    }
    const std::string path = FreeDownloadPath(folder, name, limit, m_reservedPaths);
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
                settleHeld(id, false);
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
    for (uint32_t id : held)
        settleHeld(id, allow);
}

void DownloadQueue::settleHeld(uint32_t id, bool allow)
{
    // Let go, the engine reports it again and it takes its place as any other; refused, it is
    // cancelled and leaves nothing.
    if (m_held) {
        if (allow)
            m_held->LetGo(id);
        else
            m_held->Refuse(id);
    }
    m_chromium.SettleHeldDownload(id, allow);
}

void DownloadQueue::ForgetQuestion()
{
    {
        std::lock_guard<std::mutex> lock(m_gateLock);
        for (uint32_t id : m_gate.held)
            settleHeld(id, false);
        m_gate = PageDownloads();
    }
    if (m_strip)
        m_strip->WithdrawQuestion();
}

void DownloadQueue::DownloadUpdated(bool mainBrowser, const ICefDownloadItem* downloadItem)
{
    if (!downloadItem)
        return;
    if (mainBrowser)
        followUpdate(downloadItem);
    // Finished, it is told once and asks nothing more of the engine, unless it waits on the
    // question: the engine keeps that one to report again once settled.
    if (downloadItem->is_complete()) {
        const uint32_t id = downloadItem->get_id();
        const std::optional<HeldDownload> held = m_held ? m_held->Find(id) : std::nullopt;
        if (!held || held->turn != HeldTurn::Waiting)
            m_chromium.ForgetDownload(id);
    }
}

void DownloadQueue::followUpdate(const ICefDownloadItem* downloadItem)
{
    std::string path = Narrow(QString::fromStdU16String(downloadItem->get_full_path()));
    // One held behind the question shows under its place in the folder once the user has let it go.
    if (m_held && (m_held->IsPlace(path) || m_held->Find(downloadItem->get_id())) && !heldUpdated(*downloadItem, path))
        return;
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

bool DownloadQueue::heldUpdated(const ICefDownloadItem& downloadItem, std::string& path)
{
    const uint32_t id = downloadItem.get_id();
    const std::optional<HeldDownload> held = m_held->Find(id);
    // Placed in the folder or ended already: a later word of the engine about it changes nothing.
    if (!held)
        return false;
    const bool ended = downloadItem.is_complete() || downloadItem.is_canceled() || downloadItem.is_interrupted();
    if (held->turn == HeldTurn::Waiting) {
        // Nothing shows before the answer; a finished one waits finished. A fault's part goes now,
        // and the fault is told only if the user lets the download go (the engine reports it again).
        if (downloadItem.is_interrupted() || downloadItem.is_canceled())
            m_held->RemoveFiles(id);
        if (downloadItem.is_canceled())
            m_held->Forget(id);
        return false;
    }
    if (held->turn == HeldTurn::Refused) {
        // Whatever the engine wrote until its cancel took effect goes with it.
        if (ended) {
            m_held->RemoveFiles(id);
            m_held->Forget(id);
        }
        return false;
    }
    const std::string folder = DownloadFolder();
    DownloadReport report;
    report.id = id;
    report.path = held->target.empty() ? folder + "/" + held->name : held->target;
    report.stage = DownloadStage::Failed;
    auto endHere = [&](DownloadFailure failure) {
        m_held->RemoveFiles(id);
        m_held->Forget(id);
        if (!held->target.empty())
            m_reservedPaths.erase(held->target);
        report.failure = failure;
        report.canceled = failure == DownloadFailure::NotAFault;
        postReport(report);
        return false;
    };
    if (downloadItem.is_interrupted())
        return endHere(DownloadFailureFor(downloadItem.get_interrupt_reason()));
    if (downloadItem.is_canceled())
        return endHere(DownloadFailure::NotAFault);
    std::string target = held->target;
    const std::size_t limit = DownloadNameLimit(::pathconf(folder.c_str(), _PC_NAME_MAX));
    if (target.empty()) {
        // Its name in the folder as the folder is now, kept from every other download's.
        const DownloadFailure folderFault = DownloadFolderFault(folder);
        if (folderFault != DownloadFailure::NotAFault) {
            // It cannot be saved after all: it ends here, told why.
            m_held->Refuse(id);
            m_chromium.SettleHeldDownload(id, false);
            report.failure = folderFault;
            postReport(report);
            return false;
        }
        target = FreeDownloadPath(folder, held->name, limit, m_reservedPaths);
        m_reservedPaths.insert(target);
        m_held->SetTarget(id, target);
    }
    if (!downloadItem.is_complete()) {
        path = target;
        return true;
    }
    // Finished: the file takes its place, never over one that was put there meanwhile.
    FileMove move = MoveFileWithoutReplacing(held->place, target);
    for (int tries = 1; !move.moved && move.error == EEXIST && tries < kMoveTries; ++tries) {
        m_reservedPaths.erase(target);
        target = FreeDownloadPath(folder, held->name, limit, m_reservedPaths);
        m_reservedPaths.insert(target);
        move = MoveFileWithoutReplacing(held->place, target);
    }
    if (!move.moved) {
        m_reservedPaths.erase(target);
        report.path = target;
        return endHere(DownloadFailureForFileError(move.error));
    }
    m_held->Forget(id);
    path = target;
    return true;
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
