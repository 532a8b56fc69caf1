// The files of downloads held behind the question: kept in the profile's own folder, gone at the
// next start when a run ended before anyone let them go, and moved to their place never over a
// file already there, across file systems too.
#include "policies/file_move.h"
#include "policies/held_downloads.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void Write(const std::string& path, const std::string& content, mode_t mode = 0640)
{
    std::ofstream(path, std::ios::binary) << content;
    ::chmod(path.c_str(), mode);
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool Exists(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

dev_t DeviceOf(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

TEST(FileMove, MovesOnOneFileSystemAndNeverReplaces)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string from = temp.filePath("held").toStdString();
    const std::string to = temp.filePath("export.csv").toStdString();
    Write(from, "the server's answer\n");

    const FileMove moved = MoveFileWithoutReplacing(from, to);
    EXPECT_TRUE(moved.moved);
    EXPECT_EQ(Read(to), "the server's answer\n");
    EXPECT_FALSE(Exists(from));

    // A name taken meanwhile keeps its file, and the file to move stays where it was.
    Write(from, "another answer\n");
    const FileMove taken = MoveFileWithoutReplacing(from, to);
    EXPECT_FALSE(taken.moved);
    EXPECT_EQ(taken.error, EEXIST);
    EXPECT_EQ(Read(to), "the server's answer\n");
    EXPECT_EQ(Read(from), "another answer\n");

    const FileMove missing = MoveFileWithoutReplacing(temp.filePath("gone").toStdString(), to + ".x");
    EXPECT_FALSE(missing.moved);
    EXPECT_EQ(missing.error, ENOENT);
}

TEST(FileMove, AcrossFileSystemsTheContentIsCopiedWithItsModeAndTheFirstGoes)
{
    QTemporaryDir here;
    QTemporaryDir there(QStringLiteral("/dev/shm/file-move-XXXXXX"));
    ASSERT_TRUE(here.isValid());
    if (!there.isValid() || DeviceOf(here.path().toStdString()) == DeviceOf(there.path().toStdString()))
        GTEST_SKIP() << "no second file system to move to";
    const std::string from = here.filePath("held").toStdString();
    const std::string content(3 << 16 | 17, 'q'); // more than one buffer, and not a whole one
    Write(from, content, 0604);

    const std::string to = there.filePath("export.csv").toStdString();
    const FileMove moved = MoveFileWithoutReplacing(from, to);
    EXPECT_TRUE(moved.moved) << moved.error;
    EXPECT_EQ(Read(to), content);
    struct stat info { };
    ASSERT_EQ(::stat(to.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0604u);
    EXPECT_FALSE(Exists(from));

    // Taken there: nothing is written over, nothing is lost here.
    Write(from, "second\n");
    const FileMove taken = MoveFileWithoutReplacing(from, to);
    EXPECT_EQ(taken.error, EEXIST);
    EXPECT_EQ(Read(to), content);
    EXPECT_EQ(Read(from), "second\n");
}

TEST(HeldDownloads, KeptInAPrivateFolderAndWhatAnEarlierRunLeftGoesAtStart)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string folder = temp.filePath("User Data/held-downloads").toStdString();
    HeldDownloads earlier(folder);
    const std::string place = earlier.Hold(7, "export.csv");
    EXPECT_EQ(place, folder + "/7");
    struct stat info { };
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    Write(place, "finished, never let go\n");
    Write(folder + "/8.download", "a part\n");
    ASSERT_EQ(::mkdir((folder + "/not a file").c_str(), 0700), 0);

    HeldDownloads next(folder);
    next.RemoveLeftovers();
    EXPECT_FALSE(Exists(place));
    EXPECT_FALSE(Exists(folder + "/8.download"));
    EXPECT_TRUE(Exists(folder + "/not a file"));
}

} // namespace
