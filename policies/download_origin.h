// Which downloads the client opens, and how many a page may start: a download is opened with the
// desktop's program only when the page that started it and the download's own address are both
// the service's; any other is saved and shown as saved. A page outside the service gets its first
// download, and further ones only once the user has allowed them; opens are capped so that no
// page can flood the desktop with programs.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

// True when the page's address and the download's own address (after redirects) are both on the
// service hosts; a blob: address counts by the address inside it. An address without a host
// (data:, about:blank) or an unknown page is not the service's.
bool IsServiceDownload(const std::string& pageUrl, const std::string& downloadUrl);

// Downloads of one page, while it stays on its host, for a page outside the service.
enum class DownloadGate {
    NoneYet, // the first goes through
    OneSaved, // the next one asks
    Asking, // the question is up: further ones wait behind it
    Allowed, // the user allowed them: all go through
    Blocked, // the user refused: all are refused
};

enum class DownloadVerdict {
    Save, // saved at once
    Hold, // saved once the user allows it (the question is shown when `ask`)
    Refuse, // not saved
};

struct DownloadGateStep {
    DownloadGate next;
    DownloadVerdict verdict;
    bool ask; // this download raises the question
};

// The step for a new download of a page outside the service.
DownloadGateStep GateDownload(DownloadGate state);

// The state once the user has answered the question (允许 or 阻止); other states stay.
DownloadGate AnswerGate(DownloadGate state, bool allow);

// What becomes of a finished download that may be opened.
enum class OpenTurn {
    Open, // now
    Wait, // on a later tick
    Keep, // not at all: it stays saved
};

// One cap on opens: at most `opens` within `windowMs`; beyond it, `beyond`. The first cap a
// new open would break decides.
struct OpenCap {
    int64_t windowMs;
    int opens;
    OpenTurn beyond;
};

inline constexpr OpenCap kOpenCaps[] = {
    { 60000, 5, OpenTurn::Keep }, // five a minute
    { 1000, 1, OpenTurn::Wait }, // one a second
};

// The times (ms of a steady clock) of the opens made, oldest first; keeps what the caps need.
// Main thread only.
class OpenHistory {
public:
    // The turn of an open now; an Open is counted.
    OpenTurn TryOpen(int64_t nowMs);

private:
    std::deque<int64_t> m_opens;
};
