// When the user is told that the disk under the profile runs out: the engine loses cookies and
// local storage silently once it cannot write there, so a warning comes before that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Below this much free space the warning is due.
inline constexpr uint64_t kLowDiskSpaceBytes = 64ull << 20;
// Once warned, the warning is due again only after the space has come back above this, so free
// space that wavers around the limit does not warn on every check.
inline constexpr uint64_t kDiskSpaceRecoveredBytes = 128ull << 20;

// Decides, check by check, whether to warn: once when the space falls low, again only after it
// has recovered. A check whose query failed (nullopt) changes nothing. Main thread.
class LowDiskSpaceWatch {
public:
    bool warnNow(std::optional<uint64_t> freeBytes);

private:
    bool m_warned = false;
};

// The warning's text: "磁盘空间不足", the folder, the free space, and what is at stake.
std::string LowDiskSpaceMessage(const std::string& folder, uint64_t freeBytes);
