// The window's downloads: where each is saved, whether a page outside the service may have more
// than one, the reports that reach the strip and the failure box, and the finished files waiting
// to be opened. Owned by the shell window, made with it and gone with it.
#pragma once

#include "policies/download_origin.h"
#include "policies/held_downloads.h"
#include "policies/partial_download_record.h"
#include "shell/download_strip.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class DownloadFailureBox;
class QWidget;
class TChromium;
class ICefBeforeDownloadCallback;
class ICefDownloadItem;

// Finished downloads waiting to be opened: the engine UI thread appends, the main-thread timer
// takes from the end. Every access holds PendingOpenLock.
using TPendingOpenList = std::vector<std::string>;

// The engine handlers (BeforeDownload, DownloadUpdated, NoteMainPageTitle) run on the engine UI
// thread and touch no widget; the rest runs on the main thread.
class DownloadQueue {
public:
    // Reports are posted to the window; at start, partial files a hard-stopped run of this profile
    // left in the download folder go, and so do the downloads it held that nobody let go.
    DownloadQueue(TChromium& chromium, QWidget* window);
    ~DownloadQueue();

    // The download folder chosen at start (beside the executable, or the user's own), the same
    // for the whole run; beside the executable where no start chose one. Any thread.
    static std::string DownloadFolder();

    // ^Engine UI thread.
    // Saves the main browser's download without a dialog, holds it behind the question, or refuses it.
    void BeforeDownload(bool mainBrowser, const ICefDownloadItem* downloadItem, const QString& suggestedName,
                        ICefBeforeDownloadCallback* callback);
    void DownloadUpdated(bool mainBrowser, const ICefDownloadItem* downloadItem);
    // The main page's title, which names a page's own content that has no name of its own.
    void NoteMainPageTitle(const std::string& title);

    // ^Main thread.
    // The reports queued by the engine handlers reach the strip and the failure box.
    void ApplyReports();
    // One tick: the newest finished download is opened, kept or left for a later tick.
    void OpenNextFinished();
    // The answer to "<host> 想要下载多个文件": the downloads waiting on it go on or are cancelled,
    // and so are the page's later ones.
    void AnswerQuestion(bool allow);
    // The user loads the page again: it starts afresh, and what waited on its question is cancelled.
    void ForgetQuestion();
    // The window is destroyed: what is still waiting is dropped unopened.
    void ReleasePendingOpens();
    // The strip of downloads, made on first use: most starts download nothing.
    TDownloadStrip* Strip();

    // ^Downloads waiting to be opened.
    std::unique_ptr<TPendingOpenList> PendingOpenList;
    std::mutex PendingOpenLock;
    // Opens a finished download that is safe to open; tests replace it. Main thread.
    std::function<void(const std::string& path)> OpenFinishedDownload;
    // Milliseconds of a steady clock for the caps on opens; tests replace it. Main thread.
    std::function<int64_t()> OpenClockMs;

private:
    // Engine UI thread: whether a new download of a page outside the service is saved now, held
    // behind the question, or refused.
    DownloadVerdict gateDownload(const ICefDownloadItem* downloadItem);
    // Engine UI thread: queues a download's state for the main thread.
    void postReport(const DownloadReport& report);
    // The answer for one held download, carried out (main thread; the engine UI thread when the
    // page has gone elsewhere).
    void settleHeld(uint32_t id, bool allow);
    // Engine UI thread: a main-browser download's update reaches the strip, the opens, the held
    // downloads.
    void followUpdate(const ICefDownloadItem* downloadItem);
    // Engine UI thread: an update of a download written into the held folder. True when it goes
    // on as any other's, under `path` (its place in the download folder, the file moved there
    // once complete); false when it is dealt with here.
    bool heldUpdated(const ICefDownloadItem& downloadItem, std::string& path);

    TChromium& m_chromium;
    QWidget* m_window;
    TDownloadStrip* m_strip = nullptr; // main thread; a child of the window
    std::unique_ptr<DownloadFailureBox> m_failures; // main thread
    std::unordered_set<std::string> m_reservedPaths; // engine UI thread only
    struct PageDownloads {
        std::string host; // of the page outside the service they belong to
        DownloadGate state = DownloadGate::NoneYet;
        std::set<uint32_t> held; // waiting on the question (m_held has their transfers)
    };
    PageDownloads m_gate; // engine UI thread decides, main thread answers; guarded
    std::mutex m_gateLock;
    std::unique_ptr<PartialDownloadRecord> m_partialDownloads; // guarded itself; null without a runtime
    std::unique_ptr<HeldDownloads> m_held; // guarded itself; null without a runtime
    OpenHistory m_openHistory; // main thread
    QElapsedTimer m_openClock; // main thread
    std::string m_mainPageTitle; // engine UI thread only
    std::vector<DownloadReport> m_reports; // engine UI appends, main thread takes; guarded
    std::mutex m_reportLock;
};
