#include "policies/data_folder_facts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <mutex>

#include <unistd.h>

namespace {
// The longest `xdg-user-dir` may take; it is a small shell script reading one file.
constexpr int kUserDirTimeoutMs = 3000;

std::mutex gKeptLock;
std::optional<DataFolders> gKept;

std::string environmentValue(const char* name)
{
    return qEnvironmentVariable(name).toLocal8Bit().toStdString();
}

std::string userDownloadAnswer()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-user-dir"));
    if (tool.isEmpty()) {
        // Without the tool, Qt reads the same user-dirs.dirs file it would read.
        return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toLocal8Bit().toStdString();
    }
    QProcess process;
    process.start(tool, { QStringLiteral("DOWNLOAD") });
    if (!process.waitForFinished(kUserDirTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(kUserDirTimeoutMs);
        return std::string();
    }
    return process.readAllStandardOutput().trimmed().toStdString();
}
} // namespace

DataFolderFacts GatherDataFolderFacts(const std::string& exeFolder, bool askDownloadFolder)
{
    DataFolderFacts facts;
    facts.exeFolder = exeFolder;
    // access() asks with the real user's rights and sees read-only mounts as well as permissions.
    facts.exeFolderWritable = !exeFolder.empty() && ::access(exeFolder.c_str(), W_OK | X_OK) == 0;
    facts.installedByPackage = !exeFolder.empty() && ::access((exeFolder + kPackageMarkerFileName).c_str(), F_OK) == 0;
    // QDir::homePath() takes $HOME and falls back to the password database.
    facts.home = QDir::homePath().toLocal8Bit().toStdString();
    facts.xdgDataHome = environmentValue("XDG_DATA_HOME");
    facts.xdgCacheHome = environmentValue("XDG_CACHE_HOME");
    if (askDownloadFolder && (!facts.exeFolderWritable || facts.installedByPackage))
        facts.userDownloadDir = userDownloadAnswer();
    return facts;
}

void KeepDataFolders(const DataFolders& folders)
{
    std::lock_guard<std::mutex> lock(gKeptLock);
    gKept = folders;
}

void ForgetDataFolders()
{
    std::lock_guard<std::mutex> lock(gKeptLock);
    gKept.reset();
}

std::optional<DataFolders> KeptDataFolders()
{
    std::lock_guard<std::mutex> lock(gKeptLock);
    return gKept;
}
