// The profile and cache folders are their owner's alone, whether made now or left by an earlier run.
#include "policies/private_folder.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(PrivateFolder, MadeAndNarrowedToItsOwnerWhateverTheUmask)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string root = temp.path().toStdString();
    const mode_t umask = ::umask(0);

    // Made with the parents that were missing, none of them open for a moment.
    const std::string made = root + "/share/quelmarsaas";
    EXPECT_TRUE(MakePrivateFolder(made));
    EXPECT_EQ(ModeOf(made), 0700u);
    EXPECT_EQ(ModeOf(root + "/share"), 0700u);
    EXPECT_TRUE(MakePrivateFolder(made)); // already there

    // An earlier run's open folder is narrowed; what is in it and the parent keep their modes.
    const std::string parent = root + "/portable";
    const std::string earlier = parent + "/User Data";
    ASSERT_EQ(::mkdir(parent.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(earlier.c_str(), 0755), 0);
    std::ofstream(earlier + "/Visited Links") << "history";
    ::chmod((earlier + "/Visited Links").c_str(), 0644);
    EXPECT_TRUE(MakePrivateFolder(earlier));
    EXPECT_EQ(ModeOf(earlier), 0700u);
    EXPECT_EQ(ModeOf(earlier + "/Visited Links"), 0644u);
    EXPECT_EQ(ModeOf(parent), 0755u);

    // A file where the folder should be is no folder.
    std::ofstream(root + "/plain") << "x";
    EXPECT_FALSE(MakePrivateFolder(root + "/plain"));
    EXPECT_FALSE(MakePrivateFolder(""));
    ::umask(umask);
}

TEST(PrivateFolder, AnotherUsersFolderKeepsItsMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string theirs = temp.path().toStdString() + "/theirs";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0755), 0);
    ::chmod(theirs.c_str(), 0755);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(MakePrivateFolder(theirs));
    EXPECT_EQ(ModeOf(theirs), 0755u);
}

} // namespace
