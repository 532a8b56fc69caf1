#include "policies/data_folders.h"

namespace {
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The XDG base-directory rule: a variable that is unset, empty or relative is ignored.
std::string xdgFolder(const std::string& value, const std::string& home, const char* fallback)
{
    if (!value.empty() && value.front() == '/')
        return withoutTrailingSlashes(value);
    return withoutTrailingSlashes(home) + fallback;
}

std::string userDownloadFolder(const DataFolderFacts& facts)
{
    // xdg-user-dir answers the home folder itself when no download folder is configured; the
    // client's files do not belong loose in there.
    const std::string answer = withoutTrailingSlashes(facts.userDownloadDir);
    const std::string home = withoutTrailingSlashes(facts.home);
    if (answer.empty() || answer.front() != '/' || answer == home)
        return home + "/Downloads";
    return answer;
}
} // namespace

DataFolders ChooseDataFolders(const DataFolderFacts& facts)
{
    DataFolders folders;
    // A portable copy in a folder the user cannot write has no room for a profile either.
    if (facts.exeFolderWritable && !facts.installedByPackage) {
        folders.userData = facts.exeFolder + "User Data";
        folders.cache = facts.exeFolder + "cache";
        folders.download = facts.exeFolder + "download";
        return folders;
    }
    folders.perUser = true;
    folders.userData = xdgFolder(facts.xdgDataHome, facts.home, "/.local/share") + "/" + kUserFolderName;
    folders.cache = xdgFolder(facts.xdgCacheHome, facts.home, "/.cache") + "/" + kUserFolderName;
    folders.download = userDownloadFolder(facts) + "/" + kUserDownloadSubfolder;
    return folders;
}
