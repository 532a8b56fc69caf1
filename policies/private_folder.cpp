/*
 * Makes a folder from the top down: makeWithParents recurses up to the nearest folder that exists
 * and calls mkdir on the way back, while MakePrivateFolder itself deals with a target that is
 * already there.
 */
#include "policies/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr mode_t kPrivateMode = S_IRWXU;

bool isFolder(const std::string& path, struct stat& info)
{
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool makeWithParents(const std::string& path)
{
    struct stat info { };
    if (isFolder(path, info))
        return true;
    const std::size_t parentEnd = path.find_last_of('/');
    // A slash at position 0 is the root, so "/a" goes straight to mkdir while "/a/b" sees to "/a"
    // first.
    if (parentEnd != std::string::npos && parentEnd > 0)
        makeWithParents(path.substr(0, parentEnd));
    // The mode is given at creation, so there is no moment in which the folder is open.
    return ::mkdir(path.c_str(), kPrivateMode) == 0 || (errno == EEXIST && isFolder(path, info));
}
} // namespace

bool MakePrivateFolder(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat info { };
    if (isFolder(path, info)) {
        if (info.st_uid == ::geteuid() && (info.st_mode & 07777) != kPrivateMode)
            ::chmod(path.c_str(), kPrivateMode);
        return true;
    }
    return makeWithParents(path);
}
