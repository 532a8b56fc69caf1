// The settings menu on the real engine: the "≡" button in the bar that shows once the page has
// left full screen, and what its entries do to the page, to files and on screen.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

namespace e2e {
namespace {

constexpr const char* kMainTitle = "^Menu Page$";
constexpr const char* kBoxTitle = "^Quelmarsaas云系统$";
// Qt's dialogs in the client's language: the harness sets none, which gives Chinese.
constexpr const char* kPrintDialogTitle = "^打印$";
// The bar's height and the button's place in the 73-pixel panel at its right end.
constexpr int kBarHeight = 41;
constexpr int kButtonFromRight = 73 - 40 - 12;
constexpr int kButtonY = 8 + 12;

// A button that takes the page to full screen, a solid block a printout must show, and reports
// of full-screen changes and of the device pixel ratio whenever it changes.
constexpr const char* kMenuPage = R"html(<html><head><title>Menu Page</title>
<style>body { margin: 0 } #fs { width: 400px; height: 120px; font-size: 30px }</style></head><body>
<button id="fs" onclick="document.documentElement.requestFullscreen()">全屏</button>
<div><svg width="600" height="500"><rect width="600" height="500" fill="#1060e0"/></svg></div>
<script>
document.addEventListener('fullscreenchange', () => fetch('/fs?on=' + (document.fullscreenElement ? 1 : 0)));
let reported = 0;
setInterval(() => {
  if (devicePixelRatio !== reported) {
    reported = devicePixelRatio;
    fetch('/dpr?v=' + reported);
  }
}, 100);
</script></body></html>)html";

// The page's report of its device pixel ratio; neighbouring zoom steps lie far wider apart than
// the tolerance, which only absorbs the engine's float rounding.
bool RatioIs(const RecordedRequest& request, double ratio)
{
    return request.path == "/dpr" && request.query.rfind("v=", 0) == 0
        && std::fabs(std::atof(request.query.c_str() + 2) - ratio) < 0.01;
}

class SettingsMenu : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_TRUE(display->startWindowManager());
        // The page reports the pointer over it, so a click lands only once the page takes it.
        api->page(kStartPath, std::string(kMenuPage) + "<script>" + kHoverReport + "</script>");
    }

    void startAndWaitForPage(const std::vector<std::string>& arguments = {}, const HostRules* rules = nullptr)
    {
        ASSERT_TRUE(startClient(arguments, rules));
        ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return RatioIs(r, 1.0); }, 60s)) << clientLog();
        main = display->waitForWindow(kMainTitle);
        ASSERT_FALSE(main.empty());
    }

    // Takes the page into full screen with a click on its button and out of it with Esc.
    void leaveFullScreen()
    {
        ASSERT_TRUE(ClickPage(*display, main, 200, 60, *api));
        ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.target == "/fs?on=1"; }, 20s))
            << clientLog();
        // The window takes its borderless frame a moment after the page asks: a key sent before
        // the window manager has mapped it goes nowhere, so Esc is pressed until the page leaves.
        ASSERT_TRUE(WaitUntil(
            [&] {
                main = display->waitForWindow(kMainTitle);
                display->key(main, "Escape");
                return api->waitForRequest([](const RecordedRequest& r) { return r.target == "/fs?on=0"; }, 1s);
            },
            20s))
            << clientLog();
        // The bar is drawn above the page's white before its button takes clicks.
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto image = GrabWindow(display->name(), main);
                const Rgb white { 255, 255, 255 };
                return image && image->shareOf(white, { image->width - 300, 0, 200, kBarHeight }) < 0.01
                    && image->shareOf(white, { image->width - 300, kBarHeight + 5, 200, 30 }) > 0.99;
            },
            10s));
    }

    std::pair<int, int> windowSize(const std::string& window) const
    {
        const std::string shell = display->run({ "xdotool", "getwindowgeometry", "--shell", window }).output;
        std::smatch width;
        std::smatch height;
        if (!std::regex_search(shell, width, std::regex("WIDTH=(\\d+)"))
            || !std::regex_search(shell, height, std::regex("HEIGHT=(\\d+)")))
            return { 0, 0 };
        return { std::stoi(width[1]), std::stoi(height[1]) };
    }

    // Every visible window of the client, menus included (they have no title to find them by).
    std::set<std::string> clientWindows() const
    {
        std::set<std::string> ids;
        std::istringstream lines(
            display->run({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(client.pid()) }).output);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty())
                ids.insert(line);
        }
        return ids;
    }

    // Clicks "≡" and waits for the menu's window; returns it.
    std::string openMenu()
    {
        const std::set<std::string> before = clientWindows();
        const int width = windowSize(main).first;
        if (!display->click(main, width - kButtonFromRight, kButtonY))
            return std::string();
        std::string menu;
        WaitUntil(
            [&] {
                for (const std::string& id : clientWindows()) {
                    if (!before.count(id))
                        menu = id;
                }
                return !menu.empty();
            },
            10s);
        return menu;
    }

    // Keys go to whoever holds the keyboard (an open menu grabs it), without moving the focus.
    bool typeKeys(const std::vector<std::string>& keys) const
    {
        std::vector<std::string> argv { "xdotool", "key", "--delay", "80" };
        argv.insert(argv.end(), keys.begin(), keys.end());
        return display->run(argv).exitCode == 0;
    }

    // Opens the menu and walks it: the entries in order are DevTools, Print, Print to PDF,
    // Zoom ▸ (Inc zoom, Dec zoom, Reset zoom), Memory info...
    void choose(const std::vector<std::string>& keys)
    {
        const std::string menu = openMenu();
        ASSERT_FALSE(menu.empty()) << "no menu opened";
        ASSERT_TRUE(typeKeys(keys));
        ASSERT_TRUE(WaitUntil([&] { return !clientWindows().count(menu); }, 10s)) << "the menu stayed open";
    }

    // A box's text as Ctrl+C gives it, once it holds the expected part; empty if it never does.
    // A box that has only just appeared may not take the keys yet, so the copy is repeated.
    std::string copiedText(const std::string& box, const std::string& expected) const
    {
        std::string text;
        WaitUntil(
            [&] {
                text = display->key(box, "ctrl+c") ? display->clipboardText(1s) : std::string();
                return text.find(expected) != std::string::npos;
            },
            15s, 200ms);
        return text.find(expected) != std::string::npos ? text : std::string();
    }

    // Print to PDF into `chosen` (typed without an extension, so the default one is added);
    // returns the result box.
    std::string printToPdf(const std::string& chosen)
    {
        choose({ "Down", "Down", "Down", "Return" });
        const std::string saveDialog = display->waitForWindow("^另存为$", 20s);
        if (saveDialog.empty()) {
            ADD_FAILURE() << "no save dialog\n" << clientLog();
            return std::string();
        }
        display->key(saveDialog, "ctrl+a");
        display->run({ "xdotool", "type", "--delay", "20", chosen });
        display->key(saveDialog, "Return");
        const std::string box = display->waitForWindow(kBoxTitle, 30s);
        if (box.empty())
            ADD_FAILURE() << "no result box\n" << clientLog();
        return box;
    }

    std::string main;
};

const std::vector<std::string> kPrint { "Down", "Down", "Return" };
const std::vector<std::string> kIncZoom { "Down", "Down", "Down", "Down", "Right", "Return" };
const std::vector<std::string> kDecZoom { "Down", "Down", "Down", "Down", "Right", "Down", "Return" };
const std::vector<std::string> kResetZoom { "Down", "Down", "Down", "Down", "Right", "Down", "Down", "Return" };
const std::vector<std::string> kMemoryInfo { "Down", "Down", "Down", "Down", "Down", "Return" };

TEST_F(SettingsMenu, BarShowsAfterFullScreenAndItsButtonOpensTheMenu)
{
    // The page reports a press of the mouse on it.
    api->page(kStartPath, std::string(kMenuPage) + "<script>" + kHoverReport
                  + "addEventListener('mousedown', () => fetch('/down'));</script>");
    ASSERT_NO_FATAL_FAILURE(startAndWaitForPage());
    // Before full screen the page fills the window: the same spot is the page's, which has the
    // click, and nothing opens.
    const std::set<std::string> before = clientWindows();
    ASSERT_TRUE(ClickPage(*display, main, windowSize(main).first - kButtonFromRight, kButtonY, *api)) << clientLog();
    EXPECT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/down"; }, 20s)) << clientLog();
    EXPECT_EQ(clientWindows(), before);
    ASSERT_NO_FATAL_FAILURE(leaveFullScreen());

    const std::string menu = openMenu();
    ASSERT_FALSE(menu.empty()) << clientLog();
    display->screenshot(temp->path() + "/menu.png");
    ASSERT_TRUE(typeKeys({ "Escape" }));
    EXPECT_TRUE(WaitUntil([&] { return !clientWindows().count(menu); }, 10s));
    EXPECT_TRUE(client.running());
}

TEST_F(SettingsMenu, ZoomChangesThePagesPixelRatio)
{
    ASSERT_NO_FATAL_FAILURE(startAndWaitForPage());
    ASSERT_NO_FATAL_FAILURE(leaveFullScreen());
    const struct {
        const std::vector<std::string>& entry;
        double ratio; // the next step of 25,33,50,67,75,90,100,110,125,150,...
    } steps[] = { { kIncZoom, 1.1 }, { kIncZoom, 1.25 }, { kResetZoom, 1.0 }, { kDecZoom, 0.9 } };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.ratio);
        api->clearRequests();
        ASSERT_NO_FATAL_FAILURE(choose(step.entry));
        EXPECT_TRUE(api->waitForRequest([&](const RecordedRequest& r) { return RatioIs(r, step.ratio); }, 10s))
            << "reported: " << [&] {
                   std::string seen;
                   for (const RecordedRequest& r : api->requestsFor("/dpr"))
                       seen += r.query + " ";
                   return seen;
               }();
    }
}

TEST_F(SettingsMenu, MemoryInfoReportsTheClientsProcessTree)
{
    ASSERT_NO_FATAL_FAILURE(startAndWaitForPage());
    ASSERT_NO_FATAL_FAILURE(leaveFullScreen());
    ASSERT_NO_FATAL_FAILURE(choose(kMemoryInfo));
    const std::string box = display->waitForWindow("^信息$", 10s);
    ASSERT_FALSE(box.empty()) << clientLog();
    const std::string text = copiedText(box, "Total memory used by this application : ");
    long kib = 0;
    for (const ProcessInfo& process : client.tree())
        kib += process.residentKiB;
    std::smatch reported;
    ASSERT_TRUE(std::regex_search(text, reported, std::regex("Total memory used by this application : (\\d+) Mb")))
        << text;
    const double mib = kib / 1024.0;
    EXPECT_NEAR(std::stod(reported[1]), mib, mib * 0.10) << text;
    // The box is modal only to the client: answering it leaves the client running.
    ASSERT_TRUE(display->key(box, "Return"));
    EXPECT_TRUE(display->waitForNoWindow("^信息$", 10s));
    EXPECT_TRUE(client.running());
}

// A P6 image as pdftoppm writes it: the share of pixels close to the colour.
double ShareOfColour(const std::string& ppm, int red, int green, int blue)
{
    std::istringstream in(ppm);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    if (magic != "P6" || width <= 0 || height <= 0 || maximum != 255)
        return 0;
    const std::string pixels = ppm.substr(static_cast<size_t>(in.tellg()));
    if (pixels.size() < static_cast<size_t>(width) * height * 3)
        return 0;
    long matching = 0;
    for (long i = 0; i < static_cast<long>(width) * height; ++i) {
        const auto near = [&](int offset, int wanted) {
            return std::abs(static_cast<unsigned char>(pixels[i * 3 + offset]) - wanted) < 24;
        };
        if (near(0, red) && near(1, green) && near(2, blue))
            ++matching;
    }
    return static_cast<double>(matching) / (static_cast<double>(width) * height);
}

TEST_F(SettingsMenu, PrintDialogCancelsCleanlyAndPrintToPdfWritesThePage)
{
    ASSERT_NO_FATAL_FAILURE(startAndWaitForPage());
    ASSERT_NO_FATAL_FAILURE(leaveFullScreen());

    // Cancelling the print dialog must leave printing free for the next job.
    ASSERT_NO_FATAL_FAILURE(choose(kPrint));
    const std::string printDialog = display->waitForWindow(kPrintDialogTitle, 20s);
    ASSERT_FALSE(printDialog.empty()) << clientLog();
    ASSERT_TRUE(display->key(printDialog, "Escape"));
    ASSERT_TRUE(display->waitForNoWindow(kPrintDialogTitle, 10s));

    // Without an extension the default one is added.
    const std::string chosen = temp->makeDir("printed") + "/page";
    giveToClientUser(temp->path() + "/printed");
    const std::string box = printToPdf(chosen);
    ASSERT_FALSE(box.empty());
    // One button, "确定", under the text.
    const std::string copied = copiedText(box, "The PDF file was generated successfully");
    EXPECT_NE(copied.find("successfully\n---------------------------\n确定   \n"), std::string::npos) << copied;
    const std::string pdf = ReadFile(chosen + ".pdf");
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    const ProgramResult rendered
        = RunProgram({ "pdftoppm", "-r", "30", "-f", "1", "-l", "1", "-singlefile", chosen + ".pdf", chosen });
    ASSERT_EQ(rendered.exitCode, 0) << rendered.output;
    // The page's 600x500 block of #1060e0 covers a good part of the first sheet.
    EXPECT_GT(ShareOfColour(ReadFile(chosen + ".ppm"), 0x10, 0x60, 0xe0), 0.10);

    ASSERT_TRUE(display->key(box, "Return"));
    EXPECT_TRUE(display->waitForNoWindow(kBoxTitle, 10s));
    EXPECT_TRUE(client.running());
}

// A pop-up's print dialog left open holds up no print in silence: the pop-up shares the page's
// renderer, which waits in the pop-up's print() until its dialog is answered (as in a browser), so
// the menu's Print to PDF says so at once and goes ahead once the dialog is answered.
TEST_F(SettingsMenu, PrintToPdfWhileAPopupsPrintDialogIsOpenTellsTheUserAndGoesAhead)
{
    PageCue openPopup(*api, "/open-popup");
    api->page(kStartPath, std::string(kMenuPage) + "<script>" + kHoverReport + "</script><script>"
                  + openPopup.script("window.open('/invoice', 'invoice', 'width=500,height=400');") + "</script>");
    api->page("/invoice", "<html><head><title>Invoice</title></head><body>INVOICE<script>"
                          "addEventListener('load', () => window.print());</script></body></html>");
    ASSERT_NO_FATAL_FAILURE(startAndWaitForPage());
    ASSERT_NO_FATAL_FAILURE(leaveFullScreen());
    openPopup.give();
    const std::string popupDialog = display->waitForWindow(kPrintDialogTitle, 30s);
    ASSERT_FALSE(popupDialog.empty()) << clientLog();

    const std::string chosen = temp->makeDir("printed") + "/page";
    giveToClientUser(temp->path() + "/printed");
    choose({ "Down", "Down", "Down", "Return" });
    const std::string saveDialog = display->waitForWindow("^另存为$", 20s);
    ASSERT_FALSE(saveDialog.empty()) << clientLog();
    display->key(saveDialog, "ctrl+a");
    display->run({ "xdotool", "type", "--delay", "20", chosen });
    display->key(saveDialog, "Return");
    const std::string note = display->waitForWindow("^打印等待$", 20s);
    ASSERT_FALSE(note.empty()) << clientLog();
    EXPECT_FALSE(copiedText(note, "打印对话框还开着").empty());

    ASSERT_TRUE(display->key(popupDialog, "Escape"));
    const std::string box = display->waitForWindow(kBoxTitle, 30s);
    ASSERT_FALSE(box.empty()) << clientLog();
    EXPECT_FALSE(copiedText(box, "The PDF file was generated successfully").empty());
    EXPECT_EQ(ReadFile(chosen + ".pdf").substr(0, 5), "%PDF-");
    EXPECT_TRUE(client.running());
}

// One-click receipts leave the menu's Print as it is: it asks, so another printer or a file can
// be chosen.
TEST_F(SettingsMenu, PrintKeepsItsDialogWhenPagesPrintStraightToThePrinter)
{
    CupsServer cups(temp->makeDir("cups", 0755));
    ASSERT_TRUE(cups.start()) << cups.problem();
    for (const auto& [name, value] : cups.clientEnvironment())
        clientEnvironment.emplace_back(name, value);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForPage({ "--kiosk-printing" }));
    ASSERT_NO_FATAL_FAILURE(leaveFullScreen());
    ASSERT_NO_FATAL_FAILURE(choose(kPrint));
    const std::string printDialog = display->waitForWindow(kPrintDialogTitle, 20s);
    ASSERT_FALSE(printDialog.empty()) << clientLog();
    ASSERT_TRUE(display->key(printDialog, "Escape"));
    EXPECT_TRUE(display->waitForNoWindow(kPrintDialogTitle, 10s));
    EXPECT_TRUE(cups.printedJobs().empty());
}

TEST_F(SettingsMenu, PrintPutsThePageOnThePrinterAsText)
{
    CupsServer cups(temp->makeDir("cups", 0755));
    ASSERT_TRUE(cups.start()) << cups.problem();
    for (const auto& [name, value] : cups.clientEnvironment())
        clientEnvironment.emplace_back(name, value);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForPage());
    ASSERT_NO_FATAL_FAILURE(leaveFullScreen());
    ASSERT_NO_FATAL_FAILURE(choose(kPrint));
    const std::string printDialog = display->waitForWindow(kPrintDialogTitle, 20s);
    ASSERT_FALSE(printDialog.empty()) << clientLog();
    // Enter prints to the default printer, the test's queue.
    ASSERT_TRUE(WaitUntil(
        [&] {
            display->key(printDialog, "Return");
            return display->waitForNoWindow(kPrintDialogTitle, 2s);
        },
        20s));
    ASSERT_TRUE(cups.waitForPrintedJobs(1, 60s)) << clientLog() << cups.log();
    const std::string printout = cups.documentPath(cups.printedJobs().front());
    EXPECT_NE(TextOfPdf(printout).find("全屏"), std::string::npos);
    // Text with its font, not a picture of the page.
    EXPECT_NE(RunProgram({ "pdffonts", printout }).output.find("TrueType"), std::string::npos);

    // The PDF a user saves is laid out as the printout: the same margins, the words in the same
    // places on the sheet.
    const std::string chosen = temp->makeDir("printed") + "/page";
    giveToClientUser(temp->path() + "/printed");
    const std::string box = printToPdf(chosen);
    ASSERT_FALSE(box.empty());
    ASSERT_TRUE(display->key(box, "Return"));
    const PdfWords printed = WordsOfPdf(printout);
    const PdfWords saved = WordsOfPdf(chosen + ".pdf");
    const PdfWord* onPaper = printed.find("全屏");
    const PdfWord* inFile = saved.find("全屏");
    ASSERT_TRUE(onPaper && inFile);
    EXPECT_GE(onPaper->xMin, 8 / 25.4 * 72);
    EXPECT_NEAR(inFile->xMin, onPaper->xMin, 1.0);
    EXPECT_NEAR(inFile->yMin, onPaper->yMin, 1.0);
    EXPECT_NEAR(inFile->xMax, onPaper->xMax, 1.0);
    EXPECT_TRUE(client.running());
}

TEST_F(SettingsMenu, APageClosingItselfUnderThePrintDialogEndsTheClientCleanly)
{
    // The page closes itself once the test says so, which it does while the print dialog is open.
    PageCue closeNow(*api, "/close-now");
    api->page(kStartPath, std::string(kMenuPage) + "<script>" + kHoverReport
                  + closeNow.script("fetch('/closing').then(() => window.close());") + "</script>");
    ASSERT_NO_FATAL_FAILURE(startAndWaitForPage());
    ASSERT_NO_FATAL_FAILURE(leaveFullScreen());
    ASSERT_NO_FATAL_FAILURE(choose(kPrint));
    const std::string printDialog = display->waitForWindow(kPrintDialogTitle, 20s);
    ASSERT_FALSE(printDialog.empty()) << clientLog();

    closeNow.give();
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/closing"; }, 20s));
    // The user accepts the dialog just then. The page's close asks whether to leave, unless that
    // Return already reached the question; either way the client ends, and cleanly.
    display->key(printDialog, "Return");
    const std::string question = display->waitForWindow(kExitQuestionTitle, 10s);
    if (!question.empty())
        display->key(question, "n");
    EXPECT_EQ(client.waitForExit(30s), 0) << clientLog();
    EXPECT_TRUE(WaitUntil([] { return LiveEngineProcesses().empty(); }, 20s));
}

} // namespace
} // namespace e2e
