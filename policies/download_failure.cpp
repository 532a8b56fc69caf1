/*
 * Sorts engine interrupt reasons and errno values into one small set of download failures, then
 * turns those into Chinese text for the user. The two classifiers feed the same enum, so a full
 * disk reads the same whether the engine or a file call reported it. DownloadFailureMessage()
 * builds the combined notice from the per-failure text and the folder test.
 */
#include "policies/download_failure.h"

#include <algorithm>
#include <cerrno>

namespace {
struct ReasonRow {
    DownloadInterruptReason reason;
    DownloadFailure failure;
};

// Reasons not listed are "other".
constexpr ReasonRow kReasonRows[] = {
    { DownloadInterruptReason::None, DownloadFailure::NotAFault },
    { DownloadInterruptReason::UserCanceled, DownloadFailure::NotAFault },
    { DownloadInterruptReason::UserShutdown, DownloadFailure::NotAFault }, // the client is closing
    { DownloadInterruptReason::FileNoSpace, DownloadFailure::DiskFull },
    { DownloadInterruptReason::FileTooLarge, DownloadFailure::DiskFull }, // larger than the file system takes
    { DownloadInterruptReason::FileFailed, DownloadFailure::FolderNotWritable }, // the file could not be written
    { DownloadInterruptReason::FileAccessDenied, DownloadFailure::FolderNotWritable }, // no permission, read-only
    { DownloadInterruptReason::FileNameTooLong, DownloadFailure::FolderNotWritable },
    { DownloadInterruptReason::FileTransientError, DownloadFailure::FolderNotWritable }, // file in use, too many open
    { DownloadInterruptReason::NetworkFailed, DownloadFailure::ConnectionLost },
    { DownloadInterruptReason::NetworkTimeout, DownloadFailure::ConnectionLost },
    { DownloadInterruptReason::NetworkDisconnected, DownloadFailure::ConnectionLost },
    { DownloadInterruptReason::NetworkServerDown, DownloadFailure::ConnectionLost },
    { DownloadInterruptReason::ServerUnreachable, DownloadFailure::ConnectionLost },
    { DownloadInterruptReason::ServerContentLengthMismatch, DownloadFailure::ConnectionLost }, // the body was cut
};
} // namespace

DownloadFailure DownloadFailureFor(int interruptReason)
{
    // Compared as integers, so a number that matches no row, even one the enum does not name, ends
    // up as Other.
    for (const ReasonRow& row : kReasonRows) {
        if (static_cast<int>(row.reason) == interruptReason)
            return row.failure;
    }
    return DownloadFailure::Other;
}

DownloadFailure DownloadFailureForFileError(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    // EFBIG counts as a full disk, matching the FileTooLarge row in the table above.
    case EFBIG:
        return DownloadFailure::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENAMETOOLONG:
        return DownloadFailure::FolderNotWritable;
    default:
        return DownloadFailure::Other;
    }
}

std::string DownloadFailureText(DownloadFailure failure)
{
    switch (failure) {
    case DownloadFailure::NotAFault: return std::string();
    case DownloadFailure::DiskFull: return "磁盘空间不足";
    case DownloadFailure::FolderNotCreatable: return "无法创建下载文件夹";
    case DownloadFailure::FolderNotWritable: return "无法写入下载文件夹";
    case DownloadFailure::ConnectionLost: return "网络连接中断";
    // Leaves the switch for the shared return below, which also catches a value outside the enum.
    case DownloadFailure::Other: break;
    }
    return "其他错误";
}

bool DownloadFailureConcernsFolder(DownloadFailure failure)
{
    return failure == DownloadFailure::DiskFull || failure == DownloadFailure::FolderNotCreatable
        || failure == DownloadFailure::FolderNotWritable;
}

std::string DownloadFailureMessage(const std::vector<DownloadFailureEntry>& failures)
{
    std::string text = "下载失败";
    // The cap limits the entries shown, not the total: with a cap of 3, five failures would give
    // three entries and a closing line counting 2. An empty list yields the heading alone.
    const size_t listed = std::min(failures.size(), kListedDownloadFailures);
    for (size_t i = 0; i < listed; ++i) {
        const DownloadFailureEntry& entry = failures[i];
        // The first entry sits directly under the heading; later ones are set off by a blank line.
        text += (i == 0 ? "\n" : "\n\n") + entry.fileName + "\n" + DownloadFailureText(entry.failure);
        // The folder line appears only for failures tied to the folder, so a lost connection takes
        // two lines and a full disk with a known folder three.
        if (DownloadFailureConcernsFolder(entry.failure) && !entry.folder.empty())
            text += "\n" + entry.folder;
    }
    if (failures.size() > listed)
        text += "\n\n另有 " + std::to_string(failures.size() - listed) + " 个下载失败";
    return text;
}
