// The strip along the bottom of the window that shows the downloads of the moment: each one's
// name, how far it is and a thin bar. It goes a few seconds after the last one has ended, except
// for a file the open rule keeps closed, which stays as "已保存: <name>" with a button that opens
// its folder until the user closes it. It never takes the keyboard and covers the page only where
// it is drawn.
#pragma once

#include "policies/download_progress.h"

#include <QFrame>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

// What a report says of the question "<host> 想要下载多个文件".
enum class DownloadQuestion {
    None, // nothing: the report is a download's
    Asked, // a page asks to download more than one file
    Withdrawn, // the page that asked is gone
};

// A download's state as one engine update reported it; made on the engine UI thread, applied on
// the main thread.
struct DownloadReport {
    uint32_t id = 0; // the engine's number for the download
    std::string path; // the target path
    DownloadStage stage = DownloadStage::Running; // Running, Finished or Failed
    bool canceled = false; // ended without a fault: it leaves the strip
    int64_t receivedBytes = 0;
    int64_t totalBytes = 0;
    DownloadFailure failure = DownloadFailure::Other;
    DownloadQuestion question = DownloadQuestion::None;
    std::string questionHost; // the host of the page that asks
};

// After the last download has ended, the strip stays this long.
inline constexpr int kDownloadStripLingerMs = 4000;

// Main thread only.
class TDownloadStrip : public QFrame {
    Q_OBJECT
public:
    // Lies over the bottom edge of the window, above its other children.
    explicit TDownloadStrip(QWidget* window);

    void ApplyReport(const DownloadReport& report);
    // A finished file that the open rules keep closed: it stays until the user closes it.
    void ShowKept(const std::string& path);
    // "<host> 想要下载多个文件" with "允许" and "阻止", first in the strip until answered (or
    // withdrawn); one question at a time, the newest host's.
    void AskMultipleDownloads(const std::string& host);
    void WithdrawQuestion();
    // The question's text while it is up, else empty.
    QString QuestionText() const;
    // Each download's line, one a line, in the order they came, shown or not (the strip shows the
    // newest that fit and counts the others); also the accessible description.
    QString Text() const;

    // Ends the strip's stay once no download runs; tests fire it.
    QTimer* LingerTimer;
    // Opens a kept file's folder; tests replace it. Default: the desktop's opener.
    std::function<void(const std::string& folder)> OpenFolder;
    // The user's answer to the question: true for "允许".
    std::function<void(bool allow)> QuestionAnswered;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        uint32_t id = 0; // 0: known by its path only
        std::string path;
        DownloadStage stage = DownloadStage::Running;
        int64_t receivedBytes = 0;
        int64_t totalBytes = 0;
        DownloadFailure failure = DownloadFailure::Other;
        QWidget* cell = nullptr;
        QLabel* label = nullptr;
        QProgressBar* bar = nullptr;
        QPushButton* folderButton = nullptr;
        QToolButton* closeButton = nullptr;
    };

    Item& itemFor(uint32_t id, const std::string& path);
    void makeCell(Item& item);
    void showItem(Item& item);
    void removeItem(QWidget* cell);
    void lingerEnded();
    // Shows, hides and places the strip after a change, and starts or stops the linger.
    void changed();
    void place();

    void answer(bool allow);

    std::vector<Item> m_items; // in the order they came
    QLabel* m_more; // how many are not shown
    QWidget* m_question; // the question's cell, hidden while none is asked
    QLabel* m_questionLabel;
};
