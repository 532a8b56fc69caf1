/*
 * Decides whether a download may be opened and how many get through. The gate keeps no state of
 * its own: the caller passes the current state to GateDownload for a new download, or to
 * AnswerGate for the user's reply, and stores what comes back. OpenHistory does keep state, the
 * times of earlier opens.
 */
#include "policies/download_origin.h"

#include "site/service_scope.h"

#include <algorithm>

namespace {

struct GateRow {
    DownloadGate state;
    DownloadGateStep step;
};

constexpr GateRow kGateRows[] = {
    { DownloadGate::NoneYet, { DownloadGate::OneSaved, DownloadVerdict::Save, false } },
    { DownloadGate::OneSaved, { DownloadGate::Asking, DownloadVerdict::Hold, true } },
    { DownloadGate::Asking, { DownloadGate::Asking, DownloadVerdict::Hold, false } },
    { DownloadGate::Allowed, { DownloadGate::Allowed, DownloadVerdict::Save, false } },
    { DownloadGate::Blocked, { DownloadGate::Blocked, DownloadVerdict::Refuse, false } },
};

} // namespace

bool IsServiceDownload(const std::string& pageUrl, const std::string& downloadUrl)
{
    return IsServiceAddress(pageUrl) && IsServiceAddress(downloadUrl);
}

DownloadGateStep GateDownload(DownloadGate state)
{
    for (const GateRow& row : kGateRows) {
        if (row.state == state)
            return row.step;
    }
    return { DownloadGate::Blocked, DownloadVerdict::Refuse, false };
}

DownloadGate AnswerGate(DownloadGate state, bool allow)
{
    // A late or repeated answer leaves a settled state alone.
    if (state != DownloadGate::Asking)
        return state;
    return allow ? DownloadGate::Allowed : DownloadGate::Blocked;
}

OpenTurn OpenHistory::TryOpen(int64_t nowMs)
{
    int64_t longest = 0;
    for (const OpenCap& cap : kOpenCaps)
        longest = std::max(longest, cap.windowMs);
    while (!m_opens.empty() && nowMs - m_opens.front() >= longest)
        m_opens.pop_front();
    // Order decides: with five opens in the last minute, the latest 500 ms ago, both caps are
    // reached and the minute cap gives Keep.
    for (const OpenCap& cap : kOpenCaps) {
        const auto within = std::count_if(m_opens.begin(), m_opens.end(),
                                          [&](int64_t at) { return nowMs - at < cap.windowMs; });
        if (within >= cap.opens)
            return cap.beyond;
    }
    // Held-back tries are not recorded, so retrying does not lengthen the wait.
    m_opens.push_back(nowMs);
    return OpenTurn::Open;
}
