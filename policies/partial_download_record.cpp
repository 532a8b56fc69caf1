/*
 * Keeps the list of partial files on disk in step with the one in memory, so the next start can
 * find what a hard stop left behind. Add and Remove change m_paths and rewrite the whole file
 * through save; RemoveLeftovers works from the file instead, since a new process starts with
 * m_paths empty. Each of the three holds m_lock through its file work, so two threads using one
 * record cannot mix their writes.
 */
#include "policies/partial_download_record.h"

#include "engine/partial_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {
// The list holds a few paths at a time; anything larger is no list of ours.
constexpr std::size_t kMaxListBytes = 1 << 20;

std::string ReadList(const std::string& path)
{
    std::string bytes;
    // O_NONBLOCK keeps the open from hanging on a FIFO under that name, and O_NOFOLLOW makes it
    // fail on a symbolic link; the fstat below then lets only a regular file be read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(got));
            if (bytes.size() > kMaxListBytes) {
                // An oversized list is dropped whole, not cut, so a path broken off at the limit
                // is not taken for a listed one.
                bytes.clear();
                break;
            }
        }
    }
    ::close(fd);
    return bytes;
}

bool WriteWhole(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}
} // namespace

PartialDownloadRecord::PartialDownloadRecord(std::string listPath)
    : m_listPath(std::move(listPath))
{
}

void PartialDownloadRecord::Add(const std::string& partialPath)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_paths.push_back(partialPath);
    save();
}

void PartialDownloadRecord::Remove(const std::string& partialPath)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = std::find(m_paths.begin(), m_paths.end(), partialPath);
    // One entry goes per call, so a path added twice stays listed until its second Remove; an
    // unlisted path causes no write.
    if (found == m_paths.end())
        return;
    m_paths.erase(found);
    save();
}

std::vector<std::string> PartialDownloadRecord::RemoveLeftovers()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Paths are separated by NUL, which no path holds.
    const std::string bytes = ReadList(m_listPath);
    std::vector<std::string> removed;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string path = bytes.substr(start, end - start);
        start = end + 1;
        const std::string name = path.substr(path.find_last_of('/') + 1);
        struct stat info {};
        // lstat looks at the path itself, so a symbolic link is no regular file here and stays.
        if (path.empty() || path.front() != '/' || !IsPartialDownloadName(name) || ::lstat(path.c_str(), &info) != 0
            || !S_ISREG(info.st_mode))
            continue;
        if (::unlink(path.c_str()) == 0)
            removed.push_back(path);
    }
    // The list goes only after the loop: a stop halfway leaves it for the next start, where the
    // paths already removed fail the lstat and are skipped.
    m_paths.clear();
    ::unlink(m_listPath.c_str());
    return removed;
}

void PartialDownloadRecord::save()
{
    if (m_paths.empty()) {
        ::unlink(m_listPath.c_str());
        return;
    }
    std::string bytes;
    for (const std::string& path : m_paths)
        bytes += path + '\0';
    // Written beside and renamed over it: a hard stop leaves the old list or the new one, whole.
    const std::string fresh = m_listPath + ".new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const bool written = WriteWhole(fd, bytes);
    ::close(fd);
    // After a failed write or rename the old list stays in place and only the new copy is removed.
    if (!written || std::rename(fresh.c_str(), m_listPath.c_str()) != 0)
        ::unlink(fresh.c_str());
}
