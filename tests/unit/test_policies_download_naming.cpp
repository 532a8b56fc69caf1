#include "policies/download_naming.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace std::string_literals;

TEST(DownloadNaming, FolderBesideTheExecutable)
{
    EXPECT_EQ(DownloadFolderOf("/opt/client/quelmarsaas"), "/opt/client/download");
    EXPECT_EQ(DownloadFolderOf("/quelmarsaas"), "/download");
    EXPECT_EQ(DownloadFolderOf("quelmarsaas"), "download");
}

TEST(DownloadNaming, SuggestedNamesStayInsideTheFolder)
{
    struct Case {
        const char* name;
        std::string suggested;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing suggested", "", "DownloadedFile"},
        {"ordinary", "Invoice 2024-03.pdf", "Invoice 2024-03.pdf"},
        {"parent traversal", "../../etc/passwd", "passwd"},
        {"backslash traversal", "..\\..\\Windows\\evil.exe", "evil.exe"},
        {"absolute path", "/etc/cron.d/job", "job"},
        {"mixed separators", "a\\b/c\\d.txt", "d.txt"},
        {"ends in a separator", "reports/", "DownloadedFile"},
        {"dot", ".", "DownloadedFile"},
        {"dot dot", "..", "DownloadedFile"},
        {"dots only", "...", "DownloadedFile"},
        {"trailing dot dot", "a/..", "DownloadedFile"},
        {"only an extension", ".pdf", "DownloadedFile.pdf"},
        {"hidden file", ".bashrc", "DownloadedFile.bashrc"},
        {"leading dots before a stem", "..hidden.tar.gz", "hidden.tar.gz"},
        {"blanks and dots at the ends", "  report .pdf . ", "report .pdf"},
        {"dots inside kept", "a..b.txt", "a..b.txt"},
        {"control characters dropped", "a\x01" "b\x7f\nc\0d.txt"s, "abcd.txt"},
        {"only control characters", "\t\r\n"s, "DownloadedFile"},
        {"UTF-8 unchanged", "Größe 报告 – März.xlsx", "Größe 报告 – März.xlsx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeDownloadName(c.suggested), c.expected) << c.name;
}

TEST(DownloadNaming, LongNamesAreCutKeepingTheExtension)
{
    const std::string exact = std::string(251, 'a') + ".pdf";
    EXPECT_EQ(SafeDownloadName(exact), exact);
    EXPECT_EQ(SafeDownloadName(std::string(300, 'a') + ".pdf"), exact);

    std::string wide;
    for (int i = 0; i < 100; ++i)
        wide += "报"; // three bytes each
    const std::string cut = SafeDownloadName(wide + ".pdf");
    EXPECT_EQ(cut, wide.substr(0, 83 * 3) + ".pdf");

    // A tail too long to be an extension is cut like the rest of the name.
    const std::string longTail = SafeDownloadName("a." + std::string(300, 'x'));
    EXPECT_EQ(longTail, "a." + std::string(253, 'x'));
}

TEST(DownloadNaming, TakenNamesGetANumber)
{
    std::set<std::string> taken;
    const auto exists = [&taken](const std::string& p) { return taken.count(p) > 0; };
    const std::string dir = "/opt/client/download";

    EXPECT_EQ(DownloadTargetPath(dir, "report.pdf", exists), dir + "/report.pdf");
    taken = {dir + "/report.pdf", dir + "/report (1).pdf"};
    EXPECT_EQ(DownloadTargetPath(dir, "report.pdf", exists), dir + "/report (2).pdf");

    taken = {dir + "/archive.tar.gz"};
    EXPECT_EQ(DownloadTargetPath(dir, "archive.tar.gz", exists), dir + "/archive.tar (1).gz");
    taken = {dir + "/README"};
    EXPECT_EQ(DownloadTargetPath(dir, "README", exists), dir + "/README (1)");

    EXPECT_EQ(DownloadTargetPath(dir, "report.pdf", nullptr), dir + "/report.pdf");
}

TEST(DownloadNaming, NumberedNamesStayWithinTheLimit)
{
    const std::string name = SafeDownloadName(std::string(300, 'a') + ".pdf");
    const std::string dir = "/d";
    const std::string path = DownloadTargetPath(dir, name, [&](const std::string& p) { return p == dir + "/" + name; });
    const std::string file = path.substr(dir.size() + 1);
    EXPECT_EQ(file, std::string(247, 'a') + " (1).pdf");
}

TEST(DownloadNaming, GivesUpNumberingWithADistinctName)
{
    const auto allTaken = [](const std::string&) { return true; };
    const std::string a = DownloadTargetPath("/d", "report.pdf", allTaken);
    const std::string b = DownloadTargetPath("/d", "report.pdf", allTaken);
    EXPECT_EQ(a.rfind("/d/report (", 0), 0u) << a;
    EXPECT_EQ(a.substr(a.size() - 5), ").pdf") << a;
    EXPECT_NE(a, "/d/report (" + std::to_string(kMaxNumberedDownloadNames) + ").pdf");
    EXPECT_NE(a, b);

    // The last resort is checked too: the first free one is taken.
    int calls = 0;
    const std::string c = DownloadTargetPath("/d", "report.pdf", [&](const std::string&) {
        return ++calls <= kMaxNumberedDownloadNames + 1 + 1;
    });
    EXPECT_EQ(calls, kMaxNumberedDownloadNames + 3);
    EXPECT_NE(c, a);
}

} // namespace
