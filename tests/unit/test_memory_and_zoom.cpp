// The zoom steps, the memory report's text and the memory figures read from /proc.
#include "engine/memory_figures.h"
#include "engine/zoom_steps.h"
#include "shell/memory_report.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <filesystem>

// A level is the logarithm of percent / 100 to the base 1.2: 120 gives 1, and 100 gives exactly 0.
// The two ends are checked by raising 1.2 to the level again, which must return 0.25 for 25 and
// 5.0 for 500.
TEST(ZoomSteps, SixteenPercentagesAroundAHundredAndTheirLevels)
{
    EXPECT_EQ(kZoomPercents[0], 25);
    EXPECT_EQ(kZoomPercents[kDefaultZoomIndex], 100);
    EXPECT_EQ(kZoomPercents[kMaxZoomIndex], 500);
    for (int i = 1; i <= kMaxZoomIndex; ++i)
        EXPECT_LT(kZoomPercents[i - 1], kZoomPercents[i]);
    EXPECT_DOUBLE_EQ(ZoomLevelForPercent(100), 0.0);
    EXPECT_NEAR(ZoomLevelForPercent(120), 1.0, 1e-12);
    EXPECT_NEAR(std::pow(1.2, ZoomLevelForPercent(25)), 0.25, 1e-12);
    EXPECT_NEAR(std::pow(1.2, ZoomLevelForPercent(500)), 5.0, 1e-12);
}

TEST(MemoryReport, TextHasFourLinesInWholeMebibytes)
{
    // Bytes are divided by 1048576 and cut: 1048575 is one byte short and shows 0, the total is 8
    // * 1024 = 8192, and the five spare bytes of the third figure vanish. The load is printed as
    // given.
    MemoryFigures figures { 1048575, 8ull * 1048576 * 1024, 3ull * 1048576 + 5, 62 };
    EXPECT_EQ(MemoryReportText(figures),
              "Total memory used by this application : 0 Mb\r\n"
              "Total system memory : 8192 Mb\r\n"
              "Available physical memory : 3 Mb\r\n"
              "Memory load : 62 %");
    EXPECT_EQ(MemoryReportText(MemoryFigures {}),
              "Total memory used by this application : 0 Mb\r\nTotal system memory : 0 Mb\r\n"
              "Available physical memory : 0 Mb\r\nMemory load : 0 %");
}

TEST(MemoryFigures, MeminfoGivesTotalAvailableAndLoad)
{
    // A kB here is 1024 bytes, so 1000 becomes 1024000. The load is (1000 - 250) / 1000 = 75 %.
    // MemFree is a decoy: computing from its 10 kB would give 99.
    const auto figures = memory_figures::ParseMeminfo("MemTotal:        1000 kB\nMemFree:  10 kB\n"
                                                      "MemAvailable:     250 kB\n");
    EXPECT_EQ(figures.totalBytes, 1024000u);
    EXPECT_EQ(figures.availableBytes, 256000u);
    EXPECT_EQ(figures.loadPercent, 75u);
    // A failed read shows zeros.
    const auto none = memory_figures::ParseMeminfo("");
    // With a total of zero the load must also be zero, not the result of a division by it.
    EXPECT_EQ(none.totalBytes, 0u);
    EXPECT_EQ(none.loadPercent, 0u);
    EXPECT_EQ(memory_figures::ReadSystemMemory("/nonexistent").totalBytes, 0u);
}

TEST(MemoryFigures, ProcessTreeSumsTheRootAndAllItsDescendants)
{
    // A fake /proc: 10 → 11 → 12, and an unrelated 20; names with blanks and parentheses.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("proc-" + std::to_string(getpid()));
    // The parent's id follows the state letter in stat, and the resident pages are the second
    // number of statm. The first number is written twice as large, so reading the wrong column
    // doubles the sum.
    const auto add = [&](int pid, int ppid, uint64_t pages, const char* name) {
        std::filesystem::create_directories(root / std::to_string(pid));
        std::ofstream(root / std::to_string(pid) / "stat") << pid << " (" << name << ") S " << ppid << " 1 1\n";
        std::ofstream(root / std::to_string(pid) / "statm") << pages * 2 << " " << pages << " 0 0 0 0 0\n";
    };
    add(10, 1, 100, "quelmarsaas");
    add(11, 10, 20, "Qt WebEngine (zygote)");
    // This stat line reads "12 (renderer) S 99) S 11 1 1". Ending the name at the first
    // parenthesis would give parent 99 and lose the process from the tree; the last one gives 11.
    add(12, 11, 30, "renderer) S 99");
    add(20, 1, 1000, "other");
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // 100 + 20 + 30 pages; the 1000 of process 20 stay out because its parent is 1.
    EXPECT_EQ(memory_figures::ProcessTreeResidentBytes(root.string(), 10), 150 * page);
    // The sum goes down from the given root, never up to its parents.
    EXPECT_EQ(memory_figures::ProcessTreeResidentBytes(root.string(), 12), 30 * page);
    std::filesystem::remove_all(root);
    // The real tree of this process is at least this process.
    EXPECT_GT(memory_figures::ProcessTreeResidentBytes(), 1024u * 1024u);
}
