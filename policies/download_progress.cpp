/*
 * Turns a download's stage and byte counts into one line of text. DownloadStripText picks the
 * wording by stage; for a running download it asks DownloadPercent first and falls back to
 * ByteSizeText when that returns -1. The arithmetic is on integers, so fractions are cut.
 */
#include "policies/download_progress.h"

#include <iterator>

namespace {
// Units above bytes, each 1024 of the one before.
constexpr const char* kUnits[] = { "KB", "MB", "GB", "TB" };
} // namespace

int DownloadPercent(int64_t receivedBytes, int64_t totalBytes)
{
    if (totalBytes <= 0)
        return -1;
    if (receivedBytes <= 0)
        return 0;
    // Also caps a download that brings more bytes than announced.
    if (receivedBytes >= totalBytes)
        return 100;
    // In 128 bits: a length near the top of 64 bits times 100 must not wrap.
    return static_cast<int>(static_cast<__int128>(receivedBytes) * 100 / totalBytes);
}

std::string ByteSizeText(int64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes < 0 ? 0 : bytes) + " B";
    // Tenths of the unit, so the decimal is cut, not rounded.
    int unit = 0;
    // Widened first, since ten times a large count can exceed 64 bits. 1536 bytes give 15 tenths,
    // read as "1.5 KB".
    __int128 tenths = static_cast<__int128>(bytes) * 10 / 1024;
    // 10240 tenths are 1024 units: 1048576 bytes go from 10240 tenths of a KB to 10, "1.0 MB". TB
    // is the last unit, so its number just grows.
    while (tenths >= 10240 && unit + 1 < static_cast<int>(std::size(kUnits))) {
        tenths /= 1024;
        ++unit;
    }
    const auto whole = static_cast<long long>(tenths / 10);
    if (whole >= 10)
        return std::to_string(whole) + " " + kUnits[unit];
    return std::to_string(whole) + "." + std::to_string(static_cast<int>(tenths % 10)) + " " + kUnits[unit];
}

std::string DownloadStripText(const std::string& fileName, DownloadStage stage, int64_t receivedBytes,
    int64_t totalBytes, DownloadFailure failure)
{
    switch (stage) {
    case DownloadStage::Running: {
        const int percent = DownloadPercent(receivedBytes, totalBytes);
        return fileName + "  " + (percent < 0 ? ByteSizeText(receivedBytes) : std::to_string(percent) + "%");
    }
    case DownloadStage::Finished:
        return fileName + "  完成";
    case DownloadStage::Kept:
        return "已保存: " + fileName;
    case DownloadStage::Failed:
        break;
    }
    const std::string reason = DownloadFailureText(failure);
    return fileName + "  下载失败" + (reason.empty() ? std::string() : ": " + reason);
}
