// What the download strip says about one download: how far it is (a percentage, or the size so
// far while the length is unknown), what became of it, and sizes as a person reads them.
#pragma once

#include "policies/download_failure.h"

#include <cstdint>
#include <string>

// Whole percent written, rounded down so 100 means every byte is there; -1 while the length is
// unknown (0 or less).
int DownloadPercent(int64_t receivedBytes, int64_t totalBytes);

// "0 B", "999 B", "1.5 KB", "12 MB", "3.2 GB": steps of 1024, one decimal below ten, rounded down
// so a size never reads as more than has arrived.
std::string ByteSizeText(int64_t bytes);

enum class DownloadStage {
    Running,
    Finished, // complete, handed to the opener
    Kept, // complete, but a type the open rule keeps closed: it stays saved in the folder
    Failed,
};

// One line of the strip: "报表.pdf  45%", "报表.pdf  3.2 MB", "报表.pdf  完成",
// "已保存: setup.sh", "报表.pdf  下载失败: 磁盘空间不足".
std::string DownloadStripText(const std::string& fileName, DownloadStage stage, int64_t receivedBytes,
    int64_t totalBytes, DownloadFailure failure = DownloadFailure::Other);
