// PDFs a page shows open in the engine's own viewer, in the main window or in a pop-up, and are
// not saved; downloads that are downloads (an attachment) are still saved and opened, and a
// page's own content without a name is saved under the page's title.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPdfTitle = "Invoice 42";
// The viewer's backdrop around the page, a colour no page of the test uses.
constexpr Rgb kViewerBackdrop { 82, 86, 89 };

// A one-page PDF with a line of text and a title of its own.
std::string OnePagePdf(const std::string& text)
{
    const std::string content = "BT /F1 24 Tf 30 120 Td (" + text + ") Tj ET";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 240] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        std::string("<< /Title (") + kPdfTitle + ") >>",
    };
    std::ostringstream pdf;
    pdf << "%PDF-1.4\n";
    std::vector<std::streamoff> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.tellp());
        pdf << i + 1 << " 0 obj\n" << objects[i] << "\nendobj\n";
    }
    const std::streamoff xref = pdf.tellp();
    pdf << "xref\n0 " << objects.size() + 1 << "\n0000000000 65535 f \n";
    for (std::streamoff offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(offset));
        pdf << line;
    }
    pdf << "trailer\n<< /Size " << objects.size() + 1 << " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" << xref
        << "\n%%EOF\n";
    return pdf.str();
}

// Four bands across the page, each a way a page hands out a PDF.
constexpr int kAttachmentY = 100;
constexpr int kNamelessBlobY = 300;
constexpr int kPopupBlobY = 500;
constexpr int kInlineY = 700;

class PdfViewer : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        pdf = OnePagePdf("Total 1234.56");
        api->handle("/doc.pdf", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(pdf, "application/pdf");
        });
        api->handle("/attached.pdf", [this](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment; filename=\"attached.pdf\"");
            response.set_content(pdf, "application/pdf");
        });
        api->page(kStartPath,
                  std::string("<html><head><title>季度 Report</title><style>body{margin:0}"
                              " div,a{display:block;height:200px}</style></head><body>"
                              "<a href='/attached.pdf'>attachment</a>"
                              "<div id='nameless'>nameless blob</div>"
                              "<div id='popup'>pop-up blob</div>"
                              "<a href='/doc.pdf'>inline</a><script>"
                              "let blob = null;"
                              "fetch('/doc.pdf').then(r => r.blob()).then(b => { blob = b; fetch('/ready'); });"
                              "nameless.onclick = () => { const a = document.createElement('a');"
                              "  a.href = URL.createObjectURL(blob); a.download = ''; a.click(); };"
                              "popup.onclick = () => window.open(URL.createObjectURL(blob));")
                      + kHoverReport + "</script></body></html>");
    }

    std::string folder() const { return fs::weakly_canonical(*install / "download").string(); }
    std::vector<std::string> saved() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder(), error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The viewer's backdrop fills much of the window, and its page lies on it.
    bool showsTheViewer(const std::string& window) const
    {
        const auto image = GrabWindow(display->name(), window);
        return image && image->shareOf(kViewerBackdrop, { 0, 0, image->width, image->height }) > 0.3
            && image->shareOf({ 255, 255, 255 }, { 0, 0, image->width, image->height }) > 0.02;
    }

    std::string pdf;
};

TEST_F(PdfViewer, PdfsAPageShowsAreShownAndDownloadsStayDownloads)
{
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/ready"; }, 60s)) << clientLog();
    const std::string main = display->waitForWindow("^季度 Report$");
    ASSERT_FALSE(main.empty()) << clientLog();

    // An attachment is saved and opened, as before.
    ASSERT_TRUE(ClickPage(*display, main, 700, kAttachmentY, *api));
    ASSERT_TRUE(WaitUntil([&] { return opener->calls() == std::vector<std::string> { folder() + "/attached.pdf" }; }, 30s))
        << clientLog();
    EXPECT_EQ(ReadFile(folder() + "/attached.pdf"), pdf);

    // The page's own PDF, downloaded without a name: saved under the page's title.
    ASSERT_TRUE(ClickPage(*display, main, 700, kNamelessBlobY, *api));
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(folder() + "/季度 Report.pdf") == pdf; }, 30s))
        << "saved: " << ::testing::PrintToString(saved());

    // The page's own PDF opened in a pop-up, as an invoice preview: shown there, saved nowhere.
    ASSERT_TRUE(ClickPage(*display, main, 700, kPopupBlobY, *api));
    const std::string popup = display->waitForWindow(std::string("^") + kPdfTitle + "$", 30s);
    ASSERT_FALSE(popup.empty()) << clientLog();
    EXPECT_TRUE(WaitUntil([&] { return showsTheViewer(popup); }, 20s, 300ms));
    display->screenshot(temp->path() + "/popup-pdf.png");
    ASSERT_TRUE(display->requestClose(popup));
    ASSERT_TRUE(display->waitForNoWindow(std::string("^") + kPdfTitle + "$", 20s));

    // A PDF served inline, from a link of the main page: shown in the main window.
    ASSERT_TRUE(ClickPage(*display, main, 700, kInlineY, *api));
    EXPECT_TRUE(WaitUntil([&] { return display->windowName(main) == kPdfTitle; }, 30s)) << display->windowName(main);
    EXPECT_TRUE(WaitUntil([&] { return showsTheViewer(main); }, 20s, 300ms));
    display->screenshot(temp->path() + "/inline-pdf.png");

    // Only the two downloads were saved and opened; the PDFs shown were neither. The engine takes
    // an answer as a page or as a download, once: the viewer drawn for each says which it was, so
    // nothing of them is on its way to the folder (not even a partial file).
    EXPECT_TRUE(WaitUntil([&] { return opener->calls().size() >= 2; }, 30s)) << clientLog();
    EXPECT_EQ(saved(), (std::vector<std::string> { "attached.pdf", "季度 Report.pdf" }));
    EXPECT_EQ(opener->calls(),
              (std::vector<std::string> { folder() + "/attached.pdf", folder() + "/季度 Report.pdf" }))
        << clientLog();
}

// A PDF shown in the viewer prints by the client's own Print (Ctrl+P, the settings menu): what
// reaches the printer is the PDF, not the viewer around it, from a pop-up's blob: and from an
// inline link alike.
TEST_F(PdfViewer, APdfShownInTheViewerPrintsItselfThroughTheClientsDialog)
{
    CupsServer cups(temp->makeDir("cups", 0755));
    ASSERT_TRUE(cups.start()) << cups.problem();
    for (const auto& [name, value] : cups.clientEnvironment())
        clientEnvironment.emplace_back(name, value);
    ASSERT_TRUE(display->startWindowManager());
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/ready"; }, 60s)) << clientLog();
    const std::string main = display->waitForWindow("^季度 Report$");
    ASSERT_FALSE(main.empty()) << clientLog();

    const auto printShown = [&](const std::string& window, size_t job) {
        ASSERT_TRUE(WaitUntil([&] { return showsTheViewer(window); }, 20s, 300ms));
        ASSERT_TRUE(display->click(window, 900, 500));
        ASSERT_TRUE(display->key(window, "ctrl+p"));
        ASSERT_FALSE(display->waitForWindow("^打印$", 30s).empty()) << clientLog();
        // The dialog takes keys once it is mapped; Enter prints to the test's default queue.
        ASSERT_TRUE(WaitUntil(
            [&] {
                display->key(display->waitForWindow("^打印$", 1s), "Return");
                return display->waitForNoWindow("^打印$", 2s);
            },
            20s));
        ASSERT_TRUE(cups.waitForPrintedJobs(job, 60s)) << clientLog() << cups.log();
        const std::string text = TextOfPdf(cups.documentPath(cups.printedJobs().back()));
        EXPECT_NE(text.find("Total 1234.56"), std::string::npos) << text;
    };
    {
        SCOPED_TRACE("blob: in a pop-up");
        ASSERT_TRUE(ClickPage(*display, main, 700, kPopupBlobY, *api));
        const std::string popup = display->waitForWindow(std::string("^") + kPdfTitle + "$", 30s);
        ASSERT_FALSE(popup.empty()) << clientLog();
        printShown(popup, 1);
        ASSERT_TRUE(display->requestClose(popup));
        ASSERT_TRUE(display->waitForNoWindow(std::string("^") + kPdfTitle + "$", 20s));
    }
    {
        SCOPED_TRACE("inline link");
        ASSERT_TRUE(ClickPage(*display, main, 700, kInlineY, *api));
        ASSERT_TRUE(WaitUntil([&] { return display->windowName(main) == kPdfTitle; }, 30s));
        printShown(main, 2);
    }
    EXPECT_TRUE(saved().empty());
}

} // namespace
} // namespace e2e
