#include "policies/file_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
FileMove failed(int error)
{
    return FileMove { false, error };
}

// 0, or the errno of the read or write that failed.
int copyContent(int in, int out)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out, buffer + written, static_cast<size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += put;
        }
    }
}

FileMove copyAcross(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failed(errno);
    struct stat info { };
    if (::fstat(in, &info) != 0) {
        const int error = errno;
        ::close(in);
        return failed(error);
    }
    // Made new: a file that came meanwhile under that name is never written over.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return failed(error);
    }
    int error = copyContent(in, out);
    // The last of the data may only fail to reach the disk at close (a full disk over NFS).
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error != 0) {
        ::unlink(to.c_str());
        return failed(error);
    }
    ::unlink(from.c_str());
    return FileMove { true, 0 };
}
} // namespace

FileMove MoveFileWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return FileMove { true, 0 };
    if (errno == EXDEV)
        return copyAcross(from, to);
    if (errno != EINVAL && errno != ENOSYS)
        return failed(errno);
    // A file system without the no-replace rename: a second name that cannot replace anything,
    // then the first goes.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return FileMove { true, 0 };
    }
    // No hard links there (FAT, some network file systems): the copy still never replaces.
    if (errno == EXDEV || errno == EPERM || errno == EOPNOTSUPP)
        return copyAcross(from, to);
    return failed(errno);
}
