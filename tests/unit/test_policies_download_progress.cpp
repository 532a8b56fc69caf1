// How the download strip writes progress and sizes, and when the low-disk warning is due.
#include "policies/disk_space.h"
#include "policies/download_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr int64_t KiB = 1024;
constexpr int64_t MiB = 1024 * KiB;
constexpr int64_t GiB = 1024 * MiB;
// The largest byte count, used to show that no step multiplies past the type's range.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(DownloadProgress, PercentIsRoundedDownAndUnknownWithoutALength)
{
    // A total of zero or less means an unknown length and gives -1. Otherwise the result stays
    // within 0 to 100, whatever was received. Near kMax, computing received * 100 first would
    // overflow, so the division has to be arranged differently.
    const struct {
        int64_t received;
        int64_t total;
        int percent;
    } cases[] = {
        { 0, 100, 0 },
        { 1, 100, 1 },
        { 999, 1000, 99 }, // 99.9: not yet all there
        { 1000, 1000, 100 },
        { 1200, 1000, 100 }, // more than announced
        { -5, 1000, 0 },
        { 10 * MiB, 20 * MiB, 50 },
        { kMax - 1, kMax, 99 }, // no overflow near the top
        { kMax / 3, kMax, 33 },
        { 500, 0, -1 }, // length unknown
        { 500, -1, -1 },
    };
    for (const auto& row : cases)
        EXPECT_EQ(DownloadPercent(row.received, row.total), row.percent) << row.received << "/" << row.total;
}

TEST(DownloadProgress, SizesReadAsAPersonReadsThemAndNeverOverstate)
{
    // Below 10 units one decimal is shown, from 10 on none, and both are cut: 3.25 MB reads 3.2,
    // and 5000 / 1024 = 4.88 TB reads 4.8. One byte under a mebibyte stays 1023 KB. Negative
    // counts read as zero.
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        { -1, "0 B" }, { 0, "0 B" }, { 1023, "1023 B" }, { KiB, "1.0 KB" },
        { KiB + 1023, "1.9 KB" }, // cut, not rounded to 2.0
        { 10 * KiB, "10 KB" }, { MiB - 1, "1023 KB" }, { MiB, "1.0 MB" }, { 3 * MiB + MiB / 4, "3.2 MB" },
        { 20 * MiB, "20 MB" }, { GiB + GiB / 8, "1.1 GB" }, { 5000 * GiB, "4.8 TB" },
        { kMax, "8388607 TB" }, // the last unit takes what is above it
    };
    for (const auto& row : cases)
        EXPECT_EQ(ByteSizeText(row.bytes), row.text) << row.bytes;
}

TEST(DownloadProgress, EachStageHasItsLine)
{
    // A running download shows a percentage if the total is known, else the bytes so far; a total
    // of 0 counts as unknown, like -1. The failure matters in the Failed rows alone, so the others
    // pass Other as filler.
    const struct {
        DownloadStage stage;
        int64_t received;
        int64_t total;
        DownloadFailure failure;
        const char* text;
    } cases[] = {
        { DownloadStage::Running, 5 * MiB, 20 * MiB, DownloadFailure::Other, "报表.zip  25%" },
        { DownloadStage::Running, 3 * MiB + MiB / 4, -1, DownloadFailure::Other, "报表.zip  3.2 MB" },
        { DownloadStage::Running, 0, 0, DownloadFailure::Other, "报表.zip  0 B" },
        { DownloadStage::Finished, 20 * MiB, 20 * MiB, DownloadFailure::Other, "报表.zip  完成" },
        { DownloadStage::Kept, 20 * MiB, 20 * MiB, DownloadFailure::Other, "已保存: 报表.zip" },
        { DownloadStage::Failed, MiB, 20 * MiB, DownloadFailure::DiskFull, "报表.zip  下载失败: 磁盘空间不足" },
        { DownloadStage::Failed, 0, 0, DownloadFailure::FolderNotCreatable, "报表.zip  下载失败: 无法创建下载文件夹" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(DownloadStripText("报表.zip", row.stage, row.received, row.total, row.failure), row.text);
}

TEST(LowDiskSpace, WarnsOnceWhenTheSpaceFallsLowAndAgainOnlyAfterItCameBack)
{
    // An empty optional stands for a query that failed.
    const std::optional<uint64_t> unknown;
    const struct {
        const char* name;
        std::vector<std::optional<uint64_t>> checks;
        std::vector<bool> warnings;
    } cases[] = {
        { "plenty", { 10 * GiB, 10 * GiB }, { false, false } },
        { "just below the limit", { 64 * MiB - 1 }, { true } },
        { "at the limit", { 64 * MiB }, { false } },
        { "low and staying low", { 10 * MiB, 5 * MiB, 0 }, { true, false, false } },
        { "wavering around the limit", { 63 * MiB, 65 * MiB, 63 * MiB, 100 * MiB, 60 * MiB },
            { true, false, false, false, false } },
        { "back, then low again", { 10 * MiB, 128 * MiB, 10 * MiB }, { true, false, true } },
        { "a failed query changes nothing", { unknown, 10 * MiB, unknown, 10 * MiB }, { false, true, false, false } },
    };
    for (const auto& row : cases) {
        // One watch sees a row's checks in order, as its memory of the last warning is what is
        // tested; the next row starts fresh.
        LowDiskSpaceWatch watch;
        std::vector<bool> warnings;
        for (const auto& check : row.checks)
            warnings.push_back(watch.warnNow(check));
        EXPECT_EQ(warnings, row.warnings) << row.name;
    }
    // The free space is written with the same cutting as the sizes above: 12.5 MiB reads 12 MB.
    EXPECT_EQ(LowDiskSpaceMessage("/home/u/.local/share/quelmarsaas", 12 * MiB + MiB / 2),
        "磁盘空间不足\n/home/u/.local/share/quelmarsaas\n可用空间: 12 MB\n"
        "请释放磁盘空间, 否则登录状态和页面数据可能无法保存。");
}

} // namespace
