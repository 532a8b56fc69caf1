// The text of the memory report: four lines joined by CR LF, figures in whole mebibytes.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint64_t kBytesPerMb = 1048576;

struct MemoryFigures {
    uint64_t processBytes = 0;
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
    uint32_t loadPercent = 0;
};

std::string MemoryReportText(const MemoryFigures& figures);
