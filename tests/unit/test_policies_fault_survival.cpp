// The pure rules behind surviving faults: how crashes in a row are counted, what the client's own
// page offers, and how a failed download is explained.
#include "policies/download_failure.h"
#include "policies/renderer_crash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One run of crashes: crashAtMs and answers pair up by index. The two lists must be equally long,
// because the test collects one answer for each time and compares the whole lists.
struct CrashSequence {
    const char* name;
    std::vector<std::int64_t> crashAtMs;
    std::vector<RendererCrashAnswer> answers;
};

constexpr auto R = RendererCrashAnswer::Reload;
constexpr auto P = RendererCrashAnswer::ShowCrashPage;

// One count is carried through a sequence, so each answer depends on the crashes before it. The
// fourth crash in a row gives the page, and giving it also ends the row: in the second case the
// crash at 30 gets the page and the one at 40 reloads again.
TEST(RendererCrash, CrashesInARowReloadThreeTimesThenShowThePageAndOnlyQuietTimeResetsTheCount)
{
    // The quiet time runs from the latest crash, not the first: 119998 is far from 0 but only
    // 59999 after the crash before it, so it still counts. A gap of 60000 is enough to reset. In
    // the last case 62000 comes 60000 after 2000, so it is a first crash again and reloads instead
    // of being the fourth.
    const CrashSequence cases[] = {
        { "four quick crashes", { 0, 1500, 3000, 4500 }, { R, R, R, P } },
        { "the page starts the count anew", { 0, 10, 20, 30, 40, 50, 60, 70 }, { R, R, R, P, R, R, R, P } },
        // Each crash comes before the quiet time is over, so a page that crashes soon after loading
        // cannot loop, however slowly it crashes.
        { "crashes just inside the quiet time", { 0, 59999, 119998, 179997 }, { R, R, R, P } },
        { "a minute without a crash", { 0, 1000, 61000, 62000, 63000, 64000 }, { R, R, R, R, R, P } },
        { "exactly the quiet time", { 0, 1000, 2000, 62000, 63000 }, { R, R, R, R, R } },
    };
    for (const CrashSequence& sequence : cases) {
        // The count starts afresh for each sequence. Shared between cases, it would carry crashes
        // over and bring the page too early.
        RendererCrashCount count;
        std::vector<RendererCrashAnswer> answers;
        // Times are fed in ascending order, since each is measured against the crash before it.
        for (std::int64_t at : sequence.crashAtMs)
            answers.push_back(CountRendererCrash(count, at));
        EXPECT_EQ(answers, sequence.answers) << sequence.name;
    }
}

// The address ends up inside an href on a page the client writes itself, so two things matter:
// which schemes may be linked at all, and that no character of the address can end the attribute.
TEST(RendererCrash, ThePageLinksOnlyToAWebAddressAndEscapesIt)
{
    EXPECT_TRUE(IsReloadableAddress("http://api.quelmarsaas.example/regsaas?trade=A"));
    EXPECT_TRUE(IsReloadableAddress("HTTPS://api.quelmarsaas.example/"));
    for (const char* other : { "", "http://", "javascript:alert(1)", "data:text/html,x", "file:///etc/passwd",
                               "about:blank", " http://x" })
        EXPECT_FALSE(IsReloadableAddress(other)) << other;

    // The query holds a quote and a closing bracket, which unescaped would end the href and let
    // the rest become a script element.
    const std::string page = RendererCrashPageHtml("http://h.example/p?a=1&b=\"><script>x</script>");
    EXPECT_NE(page.find("重新载入"), std::string::npos);
    // The ampersand already in the address is escaped once, to &amp;, and the entities made for
    // the quote and brackets are not escaped a second time.
    EXPECT_NE(page.find("href=\"http://h.example/p?a=1&amp;b=&quot;&gt;&lt;script&gt;x&lt;/script&gt;\""),
              std::string::npos)
        << page;
    // This searches the whole page, so it also fails if the page's own markup ever gains a script
    // element.
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

// Two steps are checked together: the engine's number is sorted into a DownloadFailure, and that
// is turned into the words. A wrong result in either one fails the row.
TEST(DownloadFailure, InterruptReasonsSortIntoWhatTheUserCanActOn)
{
    const struct {
        DownloadInterruptReason reason;
        const char* text;
    } cases[] = {
        { DownloadInterruptReason::FileNoSpace, "磁盘空间不足" },
        { DownloadInterruptReason::FileTooLarge, "磁盘空间不足" },
        { DownloadInterruptReason::FileAccessDenied, "无法写入下载文件夹" },
        { DownloadInterruptReason::FileFailed, "无法写入下载文件夹" },
        { DownloadInterruptReason::FileNameTooLong, "无法写入下载文件夹" },
        { DownloadInterruptReason::FileTransientError, "无法写入下载文件夹" },
        { DownloadInterruptReason::NetworkFailed, "网络连接中断" },
        { DownloadInterruptReason::NetworkTimeout, "网络连接中断" },
        { DownloadInterruptReason::NetworkDisconnected, "网络连接中断" },
        { DownloadInterruptReason::NetworkServerDown, "网络连接中断" },
        { DownloadInterruptReason::ServerUnreachable, "网络连接中断" },
        { DownloadInterruptReason::ServerContentLengthMismatch, "网络连接中断" },
        { DownloadInterruptReason::FileVirusInfected, "其他错误" },
        { DownloadInterruptReason::ServerForbidden, "其他错误" },
        { DownloadInterruptReason::ServerBadContent, "其他错误" },
        { DownloadInterruptReason::Crash, "其他错误" },
        { static_cast<DownloadInterruptReason>(9999), "其他错误" },
        { static_cast<DownloadInterruptReason>(-1), "其他错误" },
    };
    // Reasons go in as plain ints, which lets the table try numbers with no enumerator: 9999 and
    // -1 must fall into the catch-all text and not be dropped.
    for (const auto& row : cases)
        EXPECT_EQ(DownloadFailureText(DownloadFailureFor(static_cast<int>(row.reason))), row.text)
            << static_cast<int>(row.reason);
    // Ends that are no fault are not reported.
    for (DownloadInterruptReason quiet :
         { DownloadInterruptReason::None, DownloadInterruptReason::UserCanceled, DownloadInterruptReason::UserShutdown })
        EXPECT_EQ(DownloadFailureFor(static_cast<int>(quiet)), DownloadFailure::NotAFault);

}

// Each failure is a block of file name and cause, with the folder as a third line only for a full
// disk or a folder that cannot be created or written. Blocks are parted by an empty line, and the
// heading stands once at the top.
TEST(DownloadFailure, OneMessageListsTheFailuresOfTheMomentAndNamesTheFolderWhenItIsTheCause)
{
    const std::string folder = "/home/u/Downloads/Quelmarsaas";
    const struct {
        const char* name;
        std::vector<DownloadFailureEntry> failures;
        const char* text;
    } cases[] = {
        { "one, the connection", { { "报表.pdf", DownloadFailure::ConnectionLost, folder } },
          "下载失败\n报表.pdf\n网络连接中断" },
        { "one, the disk", { { "报表.pdf", DownloadFailure::DiskFull, folder } },
          "下载失败\n报表.pdf\n磁盘空间不足\n/home/u/Downloads/Quelmarsaas" },
        { "three, folder causes named",
          { { "a.txt", DownloadFailure::FolderNotCreatable, folder },
            { "b.txt", DownloadFailure::Other, folder },
            { "c.txt", DownloadFailure::FolderNotWritable, folder } },
          "下载失败\na.txt\n无法创建下载文件夹\n/home/u/Downloads/Quelmarsaas\n\nb.txt\n其他错误"
          "\n\nc.txt\n无法写入下载文件夹\n/home/u/Downloads/Quelmarsaas" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(DownloadFailureMessage(row.failures), row.text) << row.name;

    // Many at once: the first are listed, the rest counted.
    std::vector<DownloadFailureEntry> many;
    // The expected text is built up beside the input. The first block follows the heading after a
    // single line break, later ones after an empty line.
    std::string listed = "下载失败";
    for (int i = 0; i < 500; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        many.push_back({ name, DownloadFailure::ConnectionLost, folder });
        if (i < 8)
            listed += (i == 0 ? "\n" : "\n\n") + name + "\n网络连接中断";
    }
    // Eight of the 500 are listed, so the closing line must count 500 - 8 = 492.
    EXPECT_EQ(DownloadFailureMessage(many), listed + "\n\n另有 492 个下载失败");
    // With exactly eight failures nothing is left to count, so the closing line must be missing
    // altogether and not say zero.
    many.resize(8);
    EXPECT_EQ(DownloadFailureMessage(many), listed);
}

} // namespace
