// Where the client keeps its profile, its cache and its downloads: beside the executable in a
// portable copy (a folder the user may write that no package put there), else in the user's own
// XDG folders, so an installation works for every user, root and its administrators included.
#pragma once

#include <string>

// What the decision needs to know about the machine; gathered once at start.
struct DataFolderFacts {
    std::string exeFolder; // the executable's folder, ending in '/'
    bool exeFolderWritable = false;
    std::string home; // $HOME, or the password database's home when unset
    std::string xdgDataHome; // as set in the environment; empty when unset
    std::string xdgCacheHome; // as set in the environment; empty when unset
    std::string userDownloadDir; // `xdg-user-dir DOWNLOAD`'s answer; empty when there is none
    bool installedByPackage = false; // the package's marker file lies beside the executable
};

// Absolute folders, no trailing separator.
struct DataFolders {
    std::string userData; // the browser profile ("User Data")
    std::string cache;
    std::string download;
    bool perUser = false; // false: all three beside the executable
};

// The name of the client's own folder inside the user's data and cache folders, and of its
// subfolder in the user's download folder.
inline constexpr const char* kUserFolderName = "quelmarsaas";
inline constexpr const char* kUserDownloadSubfolder = "Quelmarsaas";

// The file the Debian package ships beside the executable. Its presence, not whether the folder
// can be written, says the client is installed: an administrator (or root) who can write the
// package's folder must not keep a profile in there, which the package manager never removes.
inline constexpr const char* kPackageMarkerFileName = "installed-by-package";

DataFolders ChooseDataFolders(const DataFolderFacts& facts);
