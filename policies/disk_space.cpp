/*
 * Turns free-space readings into one warning per shortage, using a flag kept between checks, and
 * words that warning.
 */
#include "policies/disk_space.h"

#include "policies/download_progress.h"

bool LowDiskSpaceWatch::warnNow(std::optional<uint64_t> freeBytes)
{
    if (!freeBytes)
        return false;
    if (*freeBytes >= kDiskSpaceRecoveredBytes)
        m_warned = false;
    // A reading of 100 MiB neither warns nor clears the flag.
    if (*freeBytes >= kLowDiskSpaceBytes || m_warned)
        return false;
    m_warned = true;
    return true;
}

std::string LowDiskSpaceMessage(const std::string& folder, uint64_t freeBytes)
{
    return "磁盘空间不足\n" + folder + "\n可用空间: " + ByteSizeText(static_cast<int64_t>(freeBytes))
        + "\n请释放磁盘空间, 否则登录状态和页面数据可能无法保存。";
}
