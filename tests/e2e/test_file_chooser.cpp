// A page's file chooser on the real engine opens where the user keeps documents, not in the
// client's own folder, and then where the user last chose a file from. Names typed into the
// chooser are taken relative to the folder it opened in, which shows where that was.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// Qt's file chooser in the client's language (no language set: Chinese).
constexpr const char* kChooserTitle = "^打开$";

// The whole page opens the chooser; the chosen file's text goes to the server.
constexpr const char* kUploadPage = R"html(<html><head><title>Upload</title>
<style>body { margin: 0 } label { display: block; width: 100vw; height: 100vh }</style></head><body>
<label><input type="file" id="file"></label>
<script>
document.getElementById('file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  await fetch('/chosen?text=' + encodeURIComponent(file ? await file.text() : ''));
  event.target.value = '';
});
)html";

TEST_F(ClientTest, TheFileChooserOpensInDocumentsThenWhereTheUserLastChose)
{
    ASSERT_TRUE(display->startWindowManager());
    ASSERT_TRUE(WriteFile(temp->makeDir("home/Documents") + "/report.txt", "in documents"));
    ASSERT_TRUE(WriteFile(*install / "report.txt", "in the client's folder"));
    const std::string elsewhere = temp->makeDir("elsewhere");
    ASSERT_TRUE(WriteFile(elsewhere + "/other.txt", "chosen elsewhere"));
    ASSERT_TRUE(WriteFile(elsewhere + "/report.txt", "report elsewhere"));
    api->page(kStartPath, std::string(kUploadPage) + kHoverReport + "</script></body></html>");
    ASSERT_TRUE(startClient());
    const std::string window = display->waitForWindow("^Upload$", 60s);
    ASSERT_FALSE(window.empty()) << clientLog();

    const struct {
        std::string typed;
        std::string expected;
    } choices[] = {
        { "report.txt", "in documents" }, // first: the documents folder
        { elsewhere + "/other.txt", "chosen elsewhere" }, // a file from another folder
        { "report.txt", "report elsewhere" }, // then: the folder last chosen from
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.typed);
        api->clearRequests();
        ASSERT_TRUE(ClickPage(*display, window, 300, 300, *api));
        const std::string chooser = display->waitForWindow(kChooserTitle, 20s);
        ASSERT_FALSE(chooser.empty()) << clientLog();
        ASSERT_TRUE(display->focus(chooser));
        ASSERT_EQ(display->run({ "xdotool", "type", "--delay", "30", choice.typed }).exitCode, 0);
        ASSERT_TRUE(display->key(chooser, "Return"));
        RecordedRequest chosen;
        ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/chosen"; }, 20s, &chosen))
            << clientLog();
        EXPECT_EQ(PercentDecoded(chosen.query), "text=" + choice.expected);
        ASSERT_TRUE(display->waitForNoWindow(kChooserTitle, 10s));
    }
}

} // namespace
} // namespace e2e
