// What the user is told when a download stops on a fault: the engine's interrupt reason sorted
// into the few causes a user can act on, and the text of the box that reports it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The engine's download interrupt reasons (the numbers Chromium gives them).
enum class DownloadInterruptReason : int {
    None = 0,
    FileFailed = 1,
    FileAccessDenied = 2,
    FileNoSpace = 3,
    FileNameTooLong = 5,
    FileTooLarge = 6,
    FileVirusInfected = 7,
    FileTransientError = 10,
    FileBlocked = 11,
    FileSecurityCheckFailed = 12,
    FileTooShort = 13,
    FileHashMismatch = 14,
    FileSameAsSource = 15,
    NetworkFailed = 20,
    NetworkTimeout = 21,
    NetworkDisconnected = 22,
    NetworkServerDown = 23,
    NetworkInvalidRequest = 24,
    ServerFailed = 30,
    ServerNoRange = 31,
    ServerBadContent = 33,
    ServerUnauthorized = 34,
    ServerCertProblem = 35,
    ServerForbidden = 36,
    ServerUnreachable = 37,
    ServerContentLengthMismatch = 38,
    ServerCrossOriginRedirect = 39,
    UserCanceled = 40,
    UserShutdown = 41,
    Crash = 50,
};

enum class DownloadFailure {
    NotAFault, // canceled, or the client is shutting down: nothing to report
    DiskFull,
    FolderNotCreatable, // the download folder is missing and cannot be made
    FolderNotWritable,
    ConnectionLost,
    Other,
};

DownloadFailure DownloadFailureFor(int interruptReason);
// The same causes for a file the client itself failed to write or move (an errno).
DownloadFailure DownloadFailureForFileError(int error);
// "磁盘空间不足", "无法创建下载文件夹", "无法写入下载文件夹", "网络连接中断", "其他错误";
// empty for NotAFault.
std::string DownloadFailureText(DownloadFailure failure);
// Whether the user can mend it in the download folder (space, permissions): the box then names it.
bool DownloadFailureConcernsFolder(DownloadFailure failure);

struct DownloadFailureEntry {
    std::string fileName;
    DownloadFailure failure = DownloadFailure::Other;
    std::string folder; // where the file was to go
};
// The box lists this many failures; those beyond are counted, so the box stays on the screen
// however many downloads fail at once.
inline constexpr size_t kListedDownloadFailures = 8;
// The box's text: "下载失败", then for each failure its file's name, the reason and, when the
// folder is the cause, the folder, one to a line; a blank line between failures; then
// "另有 <n> 个下载失败" for those not listed.
std::string DownloadFailureMessage(const std::vector<DownloadFailureEntry>& failures);
