// Where the engine writes a download while it runs: "<target>.download" beside the target,
// renamed to the target once complete. After a fault, or a process that was killed, that file
// stays; the target's own name may meanwhile hold a file that is none of the engine's.
#pragma once

#include <string>

inline constexpr const char* kPartialDownloadSuffix = ".download";

inline std::string PartialDownloadPath(const std::string& target) { return target + kPartialDownloadSuffix; }

// A file name of that form: something, then the suffix.
inline bool IsPartialDownloadName(const std::string& name)
{
    const std::string suffix = kPartialDownloadSuffix;
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}
