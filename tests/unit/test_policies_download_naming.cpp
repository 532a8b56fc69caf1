/*
 * Covers how a download gets its name on disk. SafeDownloadName reduces a suggested name to one
 * harmless path component within a byte limit, DownloadTargetPath adds a number when that name is
 * taken, and PageMadeDownloadName picks a name for blob and data addresses from the engine's name,
 * the MIME type and the page title. DownloadNameLimit supplies the limit, which has to be given to
 * both the naming and the numbering step, or a number could push a fitting name over it. Whether a
 * path exists is asked through a callback, so no files are created.
 */
#include "policies/download_naming.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace std::string_literals;

TEST(DownloadNaming, FolderBesideTheExecutable)
{
    // The last path component is replaced. Directly under the root the slash stays, and a bare
    // name gives a relative folder.
    EXPECT_EQ(DownloadFolderOf("/opt/client/quelmarsaas"), "/opt/client/download");
    EXPECT_EQ(DownloadFolderOf("/quelmarsaas"), "/download");
    EXPECT_EQ(DownloadFolderOf("quelmarsaas"), "download");
}

TEST(DownloadNaming, SuggestedNamesStayInsideTheFolder)
{
    struct Case {
        const char* name;
        // A std::string, not a character pointer, so that the row with a zero byte inside reaches
        // the function whole.
        std::string suggested;
        std::string expected;
    };
    // The order of the steps shows in the rows. The part after the last slash or backslash is
    // taken, and control and format characters go before the dots are judged, or a joiner between
    // two dots would hide them. Blanks and dots are trimmed before the partial suffix is looked
    // for, so "x.download " is still caught. A name left with just an extension gets the default
    // stem: ".pdf" becomes "DownloadedFile.pdf", and ".download" ends as
    // "DownloadedFile_download".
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
        // Format characters would make the name show as another one.
        {"right-to-left override", "invoice\u202Efdp.exe", "invoicefdp.exe"},
        {"zero-width space before the extension", "rep.s\u200Bh", "rep.sh"},
        {"bidi isolates and marks", "\u2067a\u200Fb\u2069.pdf", "ab.pdf"},
        {"soft hyphen and byte-order mark", "\uFEFFin\u00ADvoice.pdf", "invoice.pdf"},
        {"tag characters", "a\U000E0041\U000E007F.pdf", "a.pdf"},
        {"C1 control and line separator", "a\u0085b\u2028c.txt", "abc.txt"},
        {"nothing but format characters", "\u200B\u202E", "DownloadedFile"},
        {"dots hidden by a zero-width joiner", ".\u200D.", "DownloadedFile"},
        {"stray bytes kept as they are", "a\xff\xc3.txt", "a\xff\xc3.txt"},
        {"right-to-left letters kept", "\u05D0\u0627 x.pdf", "\u05D0\u0627 x.pdf"},
        // Never the engine's partial form, which a later start could take for a leftover.
        {"partial form", "x.download", "x_download"},
        {"partial form in capitals", "Report.DOWNLOAD", "Report_DOWNLOAD"},
        {"partial form behind another extension", "a.pdf.download", "a.pdf_download"},
        {"nothing but the partial suffix", ".download", "DownloadedFile_download"},
        {"partial form hidden behind a blank", "x.download ", "x_download"},
        {"resembles it only", "x.downloads", "x.downloads"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeDownloadName(c.suggested), c.expected) << c.name;
}

TEST(DownloadNaming, TheLimitLeavesRoomForTheEnginesTemporaryName)
{
    // The engine's suffix takes nine bytes: 255 - 9 = 246 and 143 - 9 = 134. Zero, negative and
    // oversized answers fall back to 246.
    EXPECT_EQ(DownloadNameLimit(255), 246u); // ext4, btrfs, xfs, tmpfs
    EXPECT_EQ(DownloadNameLimit(143), 134u); // eCryptfs with encrypted names
    EXPECT_EQ(DownloadNameLimit(0), 246u); // unknown: Linux's usual limit
    EXPECT_EQ(DownloadNameLimit(-1), 246u);
    EXPECT_EQ(DownloadNameLimit(1530), 246u); // larger than the system's own limit
}

// The extension is set aside and the stem cut to whole UTF-8 characters in what remains. With a
// limit of 134 and ".pdf", 130 bytes are left, which hold 43 characters of three bytes. In the row
// with three zero-width spaces, the name has 253 bytes before they are dropped and 244 after, so
// measuring too early would cut it needlessly.
TEST(DownloadNaming, LongNamesAreCutKeepingTheExtension)
{
    // 250 bytes of Chinese with ".xlsx": together with ".download" it would not fit in 255.
    std::string chinese;
    for (int i = 0; i < 82; ++i)
        chinese += "报"; // three bytes each
    const std::string longReport = chinese + ".xlsx";
    // 82 * 3 + 5 bytes. The test relies on this being over 246.
    ASSERT_EQ(longReport.size(), 251u);
    const std::string cut = SafeDownloadName(longReport);
    // 246 - 5 leaves 241 bytes for the stem, so 80 characters fit and one byte stays unused.
    EXPECT_EQ(cut, chinese.substr(0, 80 * 3) + ".xlsx");
    EXPECT_LE(cut.size() + kEngineTemporarySuffix.size(), 255u);

    // 242 + 4 is exactly the limit, so this name passes unchanged, and the longer one below is cut
    // to the same.
    const std::string exact = std::string(242, 'a') + ".pdf";
    EXPECT_EQ(SafeDownloadName(exact), exact);
    EXPECT_EQ(SafeDownloadName(std::string(300, 'a') + ".pdf"), exact);

    // A smaller file system limit cuts sooner, between characters.
    EXPECT_EQ(SafeDownloadName(chinese + ".pdf", DownloadNameLimit(143)), chinese.substr(0, 43 * 3) + ".pdf");
    // Format characters go before the length is measured.
    EXPECT_EQ(SafeDownloadName(std::string(240, 'a') + "\u200B\u200B\u200B.pdf"), std::string(240, 'a') + ".pdf");

    // A tail too long to be an extension is cut like the rest of the name.
    const std::string longTail = SafeDownloadName("a." + std::string(300, 'x'));
    // The dot gets no special treatment here: the first 246 bytes are kept.
    EXPECT_EQ(longTail, "a." + std::string(244, 'x'));
}

TEST(DownloadNaming, TakenNamesGetANumber)
{
    std::set<std::string> taken;
    // Captures by reference, so each new value of taken below is seen without another lambda.
    const auto exists = [&taken](const std::string& p) { return taken.count(p) > 0; };
    const std::string dir = "/opt/client/download";

    EXPECT_EQ(DownloadTargetPath(dir, "report.pdf", exists), dir + "/report.pdf");
    // Numbers are tried upwards from 1, and the first free one wins.
    taken = {dir + "/report.pdf", dir + "/report (1).pdf"};
    EXPECT_EQ(DownloadTargetPath(dir, "report.pdf", exists), dir + "/report (2).pdf");

    taken = {dir + "/archive.tar.gz"};
    // The number goes before the last extension only, so "archive.tar" counts as the stem.
    EXPECT_EQ(DownloadTargetPath(dir, "archive.tar.gz", exists), dir + "/archive.tar (1).gz");
    taken = {dir + "/README"};
    EXPECT_EQ(DownloadTargetPath(dir, "README", exists), dir + "/README (1)");

    // Without a callback nothing is checked, and the plain name is returned.
    EXPECT_EQ(DownloadTargetPath(dir, "report.pdf", nullptr), dir + "/report.pdf");
}

TEST(DownloadNaming, NumberedNamesStayWithinTheLimit)
{
    const std::string name = SafeDownloadName(std::string(300, 'a') + ".pdf");
    const std::string dir = "/d";
    const std::string path = DownloadTargetPath(dir, name, [&](const std::string& p) { return p == dir + "/" + name; });
    const std::string file = path.substr(dir.size() + 1);
    // The name already fills 246 bytes, so the four of " (1)" come out of the stem: 238 + 4 + 4 =
    // 246.
    EXPECT_EQ(file, std::string(238, 'a') + " (1).pdf");

    // The same within a smaller limit, the number kept whole and the cut between characters.
    std::string chinese;
    for (int i = 0; i < 60; ++i)
        chinese += "表";
    // The limit is 134 here. The stem first shrinks to 43 characters, 129 + 5 bytes. The number
    // leaves 134 - 5 - 4 = 125 bytes, enough for 41 characters.
    const std::size_t limit = DownloadNameLimit(143);
    const std::string small = SafeDownloadName(chinese + ".xlsx", limit);
    const std::string numbered = DownloadTargetPath(dir, small, [&](const std::string& p) { return p == dir + "/" + small; }, limit);
    EXPECT_EQ(numbered, dir + "/" + chinese.substr(0, 41 * 3) + " (1).xlsx");
}

TEST(DownloadNaming, GivesUpNumberingWithADistinctName)
{
    // With each path reported as taken, the search must still end and return a name.
    const auto allTaken = [](const std::string&) { return true; };
    const std::string a = DownloadTargetPath("/d", "report.pdf", allTaken);
    const std::string b = DownloadTargetPath("/d", "report.pdf", allTaken);
    EXPECT_EQ(a.rfind("/d/report (", 0), 0u) << a;
    EXPECT_EQ(a.substr(a.size() - 5), ").pdf") << a;
    // The fallback is no plain repeat of the last number tried, which is known to be taken. Two
    // calls must also differ from each other, so it cannot be a fixed text.
    EXPECT_NE(a, "/d/report (" + std::to_string(kMaxNumberedDownloadNames) + ").pdf");
    EXPECT_NE(a, b);

    // The last resort is checked too: the first free one is taken.
    int calls = 0;
    const std::string c = DownloadTargetPath("/d", "report.pdf", [&](const std::string&) {
        // The plain name and the numbered ones use up kMaxNumberedDownloadNames + 1 calls. One
        // more makes the first fallback name taken too, so the second, at call
        // kMaxNumberedDownloadNames + 3, is the first free one.
        return ++calls <= kMaxNumberedDownloadNames + 1 + 1;
    });
    EXPECT_EQ(calls, kMaxNumberedDownloadNames + 3);
    EXPECT_NE(c, a);
}

} // namespace

TEST(DownloadNaming, PageMadeContentIsNamedAsThePageNamesIt)
{
    struct Case {
        const char* name;
        std::string url;
        std::string engineName;
        std::string mimeType;
        std::string title;
        std::string expected;
    };
    const std::string blob = "blob:http://api.example/aef32503-48e4-4101-8f5d-052ebc430e91";
    const Case cases[] = {
        {"blob named after its token takes the title", blob, "aef32503-48e4-4101-8f5d-052ebc430e91",
         "application/pdf", "发票 2024-03", "发票 2024-03.pdf"},
        {"token with an extension of the engine's", blob, "aef32503-48e4-4101-8f5d-052ebc430e91.pdf",
         "application/pdf", "Invoice", "Invoice.pdf"},
        {"no title", blob, "aef32503-48e4-4101-8f5d-052ebc430e91", "text/csv", "", "下载.csv"},
        {"a title of blanks and dots", blob, "aef32503-48e4-4101-8f5d-052ebc430e91", "text/csv", " .. ", "下载.csv"},
        {"title already ends in the extension", blob, "aef32503-48e4-4101-8f5d-052ebc430e91", "application/pdf",
         "report.PDF", "report.PDF"},
        {"title with a version keeps it", blob, "aef32503-48e4-4101-8f5d-052ebc430e91", "application/pdf",
         "Plan v1.2", "Plan v1.2.pdf"},
        {"title separators are no path", blob, "aef32503-48e4-4101-8f5d-052ebc430e91", "application/pdf",
         "../../etc/passwd", ".._.._etc_passwd.pdf"},
        {"MIME parameters and case", blob, "aef32503-48e4-4101-8f5d-052ebc430e91", "Text/Plain; charset=utf-8",
         "Notes", "Notes.txt"},
        {"unknown type adds nothing", blob, "aef32503-48e4-4101-8f5d-052ebc430e91", "application/x-msdownload",
         "Tool", "Tool"},
        {"the download attribute's name stays", blob, "月报.xlsx", "application/pdf", "Title", "月报.xlsx"},
        {"an attribute name without extension gets one", blob, "invoice", "application/pdf", "Title", "invoice.pdf"},
        {"data address with the engine's stand-in", "data:application/pdf;base64,JVBERi0=", "qwe_download.pdf",
         "application/pdf", "Quote", "Quote.pdf"},
        {"data address named by the page", "data:text/csv,a,b", "export.csv", "text/csv", "Quote", "export.csv"},
        {"upper-case scheme", "BLOB:http://api.example/abc", "abc", "application/pdf", "T", "T.pdf"},
        {"an ordinary address keeps the engine's name", "http://api.example/files/aef32503", "aef32503",
         "application/pdf", "Title", "aef32503"},
        {"nothing from the engine", blob, "", "application/pdf", "Title", "Title.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PageMadeDownloadName(c.url, c.engineName, c.mimeType, c.title), c.expected);
    }
}
