#include "policies/disk_space_facts.h"

#include <sys/statvfs.h>

std::optional<uint64_t> FreeDiskBytes(const std::string& folder)
{
    // A folder not made yet lies on the file system of the nearest one above it that exists.
    std::string path = folder;
    struct statvfs info;
    while (::statvfs(path.c_str(), &info) != 0) {
        const size_t slash = path.find_last_of('/');
        if (path.empty() || slash == std::string::npos || path == "/")
            return std::nullopt;
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    // The blocks left to users, not those kept back for root.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}
