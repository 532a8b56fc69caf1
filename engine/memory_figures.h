// Memory figures for the memory report, read from /proc: the resident size of this process and
// the engine processes it started, and the machine's physical memory. 0 where a read fails.
#pragma once

#include <cstdint>
#include <string>

namespace memory_figures {

struct SystemMemory {
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
    uint32_t loadPercent = 0; // used share of physical memory
};

// Parses the text of /proc/meminfo.
SystemMemory ParseMeminfo(const std::string& meminfo);
SystemMemory ReadSystemMemory(const std::string& procRoot = "/proc");

// Sum of the resident sizes of process `root` and all its descendants.
uint64_t ProcessTreeResidentBytes(const std::string& procRoot = "/proc", int root = 0);

} // namespace memory_figures
