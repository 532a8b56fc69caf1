// The facts a finished download is rated by, gathered from real files.
#include "policies/file_facts.h"
#include "policies/open_rating.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

struct FactsCase {
    const char* name;
    std::string fileName; // raw bytes, as the file system holds them
    std::string content;
    bool dangerous;
};

TEST(FileFactsTest, ContentCountsWhateverTheNameSays)
{
    using namespace std::string_literals;
    const std::string elf = "\x7F" "ELF\x02\x01\x01"s + std::string(9, '\0') + "\x02\x00\x3E\x00"s + std::string(40, '\0');
    const FactsCase cases[] = {
        {"document", "invoice.pdf", "%PDF-1.4\n", false},
        {"program under a document's name", "invoice.pdf", elf, true},
        {"program under a name that is not UTF-8", "report\xFF.pdf", elf, true},
        {"desktop entry under a name that is not UTF-8", "notes\xFE\xFF.txt",
         "[Desktop Entry]\nType=Application\nExec=sh\n", true},
        {"text under a name that is not UTF-8", "notes\xFE.txt", "just notes\n", false},
        {"program whose bytes also read as a systemd unit", "invoice.pdf", elf.substr(0, 18) + "\n[Timer]\n", true},
        {"Windows program whose bytes also read as a systemd unit", "invoice.pdf", "MZ\x90\x00\n[Timer]\n", true},
        // Scripts and programs the database types as text or archives.
        {"Tcl script", "build.tcl", "puts hello\n", true},
        {"Java class", "Main.class", "\xCA\xFE\xBA\xBE\x00\x00\x00\x34"s, true},
        {"Python zip application", "tool.pyz", "#!/usr/bin/env python3\nPK\x03\x04"s + std::string(30, '\0'), true},
        {"zip of documents", "scans.zip", "PK\x03\x04"s + std::string(30, '\0'), false},
        {"plain text", "notes.txt", "tclsh is mentioned here\n", false},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const FactsCase& c : cases) {
        const std::string path = folder.path().toStdString() + "/" + c.fileName;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        const FileFacts facts = GatherFileFacts(path);
        EXPECT_EQ(facts.fileName, c.fileName) << c.name;
        EXPECT_EQ(IsDangerousToOpen(facts), c.dangerous) << c.name << ": " << facts.mimeType;
        // Qt cannot remove a name it cannot decode; the test does.
        ::unlink(path.c_str());
    }
}

TEST(FileFactsTest, WhatIsNoRegularFileIsRatedByItsNameAlone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string missing = folder.path().toStdString() + "/setup.exe";
    EXPECT_TRUE(IsDangerousToOpen(GatherFileFacts(missing)));
    EXPECT_FALSE(IsDangerousToOpen(GatherFileFacts(folder.path().toStdString() + "/photo.png")));
    // A pipe under a harmless name is never read, so the rating cannot hang on it.
    const std::string pipe = folder.path().toStdString() + "/photo.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(IsDangerousToOpen(GatherFileFacts(pipe)));
}

} // namespace
