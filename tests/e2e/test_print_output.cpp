// What reaches the printer, through a CUPS server of the test's own: the document that asked to
// be printed (the page, a frame's document alone, a pop-up), on the paper with a browser's
// margins, as text, with the print dialog's choices as the job's options.
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <csignal>


namespace e2e {
namespace {

// Qt's print dialog in the client's language (no language set: Chinese).
constexpr const char* kPrintDialogTitle = "^打印$";
constexpr const char* kMainTitle = "^Orders$";
// A host of another origin, for frames that are not the page's.
constexpr const char* kOtherHost = "invoices.example.net";

class PrintOutput : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        cups = std::make_unique<CupsServer>(temp->makeDir("cups", 0755), cupsOptions);
        ASSERT_TRUE(cups->start()) << cups->problem();
        for (const auto& [name, value] : cups->clientEnvironment())
            clientEnvironment.emplace_back(name, value);
        ASSERT_TRUE(display->startWindowManager());
    }

    bool startWithOtherHost()
    {
        HostRules rules = ServiceHostRules(api->port());
        rules.map(kOtherHost, api->port());
        return startClient({}, &rules);
    }

    // Accepts the print dialog with Enter (the default printer is the test's queue).
    bool acceptPrintDialog()
    {
        const std::string dialog = display->waitForWindow(kPrintDialogTitle, 30s);
        if (dialog.empty()) {
            ADD_FAILURE() << "no print dialog\n" << clientLog();
            return false;
        }
        // The dialog takes keys once it is mapped; Enter prints.
        if (!WaitUntil(
                [&] {
                    display->key(dialog, "Return");
                    return display->waitForNoWindow(kPrintDialogTitle, 2s);
                },
                20s)) {
            ADD_FAILURE() << "the print dialog stayed";
            return false;
        }
        return true;
    }

    // Accepts the print dialog and waits for the printer to receive the job; returns the
    // document's path.
    std::string acceptAndWaitForPrintout(size_t jobsBefore = 0)
    {
        if (!acceptPrintDialog())
            return std::string();
        if (!cups->waitForPrintedJobs(jobsBefore + 1, 60s)) {
            ADD_FAILURE() << "nothing printed\n" << clientLog() << cups->log();
            return std::string();
        }
        return cups->documentPath(cups->printedJobs().back());
    }

    CupsServer::Options cupsOptions; // set before SetUp
    std::unique_ptr<CupsServer> cups;
};

std::string OrdersPage(const std::string& body, const std::string& script)
{
    return "<html><head><title>Orders</title></head><body><h1>ORDERS-SCREEN</h1><button>BUTTON-TEXT</button>" + body
        + "<script>" + script + "</script></body></html>";
}

struct Way {
    const char* name;
    std::string body; // the start page's content besides its heading and button
    std::string script; // run once the test gives the cue
    std::vector<std::pair<std::string, std::string>> pages; // further pages, by path
    const char* printed; // text the printout has
    bool pageTextPrinted; // the page's own heading and button are on it too
    const char* notPrinted = nullptr; // text of a document around the printed one
    // The print() returns only once the dialog has been answered. A pop-up opened blank has no
    // scripts of the client's: its print goes to the engine, which returns at once (its close
    // waits for the printout instead).
    bool returnsAfterDialog = true;
};

void PrintTo(const Way& way, std::ostream* out)
{
    *out << way.name;
}

const Way kWays[] = {
    { "the page's own print()", "<p>INVOICE-MAIN 发票</p>", "window.print();", {}, "INVOICE-MAIN", true },
    { "a hidden frame written by script",
      "",
      "const f = document.createElement('iframe'); f.style.display = 'none'; document.body.appendChild(f);"
      "f.contentDocument.write('<html><body><h2>INVOICE-WRITTEN</h2><table><tr><td>CELL-WRITTEN</td></tr></table></body></html>');"
      "f.contentDocument.close(); f.contentWindow.print(); fetch('/returned');",
      {},
      "INVOICE-WRITTEN",
      false },
    { "a frame loaded from an address",
      "<iframe id='f' src='/invoice'></iframe>",
      "document.getElementById('f').contentWindow.print(); fetch('/returned');",
      { { "/invoice", "<html><body><h2>INVOICE-ADDRESS</h2><input value='typed'></body></html>" } },
      "INVOICE-ADDRESS",
      false },
    { "a frame of another origin printing itself",
      "<iframe id='f' src='http://invoices.example.net/other'></iframe>",
      "document.getElementById('f').contentWindow.postMessage('print', '*');",
      { { "/other", "<html><body><h2>INVOICE-OTHER-ORIGIN</h2><script>addEventListener('message', () => "
                    "{ window.print(); fetch('/returned'); });</script></body></html>" } },
      "INVOICE-OTHER-ORIGIN",
      false },
    { "a hidden frame written by script, reached as frames 0",
      "",
      "const f = document.createElement('iframe'); f.style.display = 'none'; document.body.appendChild(f);"
      "const w = frames[0]; w.document.write('<h2>INVOICE-FRAMES</h2>'); w.document.close(); w.print(); fetch('/returned');",
      {},
      "INVOICE-FRAMES",
      false },
    { "a frame given its document by srcdoc, printed on its load",
      "",
      "const f = document.createElement('iframe'); f.style.display = 'none';"
      "f.srcdoc = '<h2>INVOICE-SRCDOC</h2>'; f.onload = () => { frames[0].print(); fetch('/returned'); };"
      "document.body.appendChild(f);",
      {},
      "INVOICE-SRCDOC",
      false },
    { "a written frame within a frame written twice",
      "",
      "document.body.insertAdjacentHTML('beforeend', '<iframe style=\"display:none\"></iframe>');"
      // Written twice, as a print library that keeps its frame does.
      "const outer = window[0]; outer.document.write('<p>FIRST</p>'); outer.document.close();"
      "outer.document.open(); outer.document.write('<p>OUTER-TEXT</p><iframe></iframe>'); outer.document.close();"
      "const inner = outer[0]; inner.document.write('<h2>INVOICE-NESTED</h2>'); inner.document.close();"
      "inner.print(); fetch('/returned');",
      {},
      "INVOICE-NESTED",
      false,
      "OUTER-TEXT" },
    { "a written frame within a frame of another origin",
      "<iframe id='f' src='http://invoices.example.net/other'></iframe>",
      "document.getElementById('f').contentWindow.postMessage('print', '*');",
      { { "/other", "<html><body><p>OTHER-ORIGIN-TEXT</p><script>addEventListener('message', () => {"
                    "const f = document.createElement('iframe'); document.body.appendChild(f);"
                    "frames[0].document.write('<h2>INVOICE-OTHER-NESTED</h2>'); frames[0].document.close();"
                    "frames[0].print(); fetch('/returned'); });</script></body></html>" } },
      "INVOICE-OTHER-NESTED",
      false,
      "OTHER-ORIGIN-TEXT" },
    { "a pop-up loaded from an address, printing on load",
      "",
      "window.open('/popup', 'p', 'width=600,height=500');",
      { { "/popup", "<html><head><title>Popup</title></head><body><h2>INVOICE-POPUP</h2><script>"
                    "addEventListener('load', () => { window.print(); fetch('/returned'); });</script></body></html>" } },
      "INVOICE-POPUP",
      false },
    { "a receipt pop-up written by script, printed and closed",
      "",
      "const w = window.open(''); w.document.write('<h2>RECEIPT-POPUP 收据</h2>'); w.document.close();"
      "w.print(); w.close(); fetch('/returned');",
      {},
      "RECEIPT-POPUP",
      false,
      nullptr,
      false },
};

class PrintingWays : public PrintOutput, public ::testing::WithParamInterface<Way> { };

TEST_P(PrintingWays, TheDocumentThatAsksIsPrintedAsText)
{
    const Way& way = GetParam();
    PageCue cue(*api, "/cue");
    api->page(kStartPath, OrdersPage(way.body, cue.script(way.script)));
    for (const auto& [path, html] : way.pages)
        api->page(path, html);
    api->page("/returned", "ok");
    ASSERT_TRUE(startWithOtherHost());
    ASSERT_FALSE(display->waitForWindow(kMainTitle, 60s).empty()) << clientLog();
    // Frames load after the page: the cue waits until they have.
    if (!way.pages.empty() && way.pages.front().first != "/popup") {
        ASSERT_TRUE(api->waitForRequest([&](const RecordedRequest& r) { return r.path == way.pages.front().first; }, 30s));
    }
    cue.give();
    // The document's print() waits while the dialog is up.
    ASSERT_FALSE(display->waitForWindow(kPrintDialogTitle, 30s).empty()) << clientLog();
    if (way.returnsAfterDialog) {
        EXPECT_TRUE(api->requestsFor("/returned").empty());
    }
    const std::string printout = acceptAndWaitForPrintout();
    ASSERT_FALSE(printout.empty());
    const std::string text = TextOfPdf(printout);
    EXPECT_NE(text.find(way.printed), std::string::npos) << text;
    EXPECT_EQ(text.find("ORDERS-SCREEN") != std::string::npos, way.pageTextPrinted) << text;
    EXPECT_EQ(text.find("BUTTON-TEXT") != std::string::npos, way.pageTextPrinted) << text;
    if (way.notPrinted) {
        EXPECT_EQ(text.find(way.notPrinted), std::string::npos) << text;
    }
    // Text, not a picture of it.
    EXPECT_GE(FontCountOfPdf(printout), 1);
    // A frame's or pop-up's print() returns once the printout is on its way.
    if (way.script.find("/returned") != std::string::npos) {
        EXPECT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/returned"; }, 20s));
    }
    EXPECT_TRUE(client.running());
}

INSTANTIATE_TEST_SUITE_P(Ways, PrintingWays, ::testing::ValuesIn(kWays), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST_F(PrintOutput, CtrlPInThePagePrintsThePage)
{
    // The page reports the keys it sees, so a key lost before the page shows apart from a print lost after it.
    api->page(kStartPath, OrdersPage("<p>INVOICE-KEYS</p>",
                                     "addEventListener('keydown', e => fetch('/key?k=' + encodeURIComponent(e.key)));"));
    ASSERT_TRUE(startClient());
    const std::string main = display->waitForWindow(kMainTitle, 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    // The user's first key after the page has loaded, with no click before it.
    ASSERT_TRUE(display->key(main, "ctrl+p"));
    EXPECT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/key"; }, 20s));
    const std::string printout = acceptAndWaitForPrintout();
    ASSERT_FALSE(printout.empty());
    const std::string text = TextOfPdf(printout);
    EXPECT_NE(text.find("INVOICE-KEYS"), std::string::npos) << text;
    EXPECT_NE(text.find("ORDERS-SCREEN"), std::string::npos) << text;
    EXPECT_GE(FontCountOfPdf(printout), 1);
    EXPECT_TRUE(client.running());
}

// The page's renderer dies while the page is measured for its print (the page keeps it busy
// until then), and the user leaves: the engine answers the measuring only as the page goes with
// the client, and nothing is asked of the going page (the engine would end the process).
TEST_F(PrintOutput, LeavingAfterTheRendererDiedUnderAPrintEndsTheClientInOrder)
{
    api->page("/busy", "");
    api->page(kStartPath, OrdersPage("<p>INVOICE-BUSY</p>",
                                     "addEventListener('load', () => setTimeout(() => { window.print();"
                                     " const x = new XMLHttpRequest(); x.open('GET', '/busy', false); x.send();"
                                     " const t = Date.now(); while (Date.now() - t < 20000) {} }, 100));"));
    ASSERT_TRUE(startClient());
    const std::string main = display->waitForWindow(kMainTitle, 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    ASSERT_TRUE(acceptPrintDialog());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/busy"; }, 20s)) << clientLog();
    for (const pid_t renderer : client.renderers())
        ASSERT_EQ(::kill(renderer, SIGKILL), 0);

    ASSERT_TRUE(display->requestClose(main));
    const std::string question = display->waitForWindow(kExitQuestionTitle, 20s);
    ASSERT_FALSE(question.empty()) << clientLog();
    ASSERT_TRUE(display->key(question, "Return"));
    const std::optional<int> code = client.waitForExit(60s);
    ASSERT_TRUE(code.has_value()) << clientLog();
    EXPECT_EQ(*code, 0) << clientLog();
    EXPECT_TRUE(cups->printedJobs().empty()) << "the page was still being measured";
}

TEST_F(PrintOutput, AWideTableIsShrunkOntoThePaperWithinItsMargins)
{
    std::string cells;
    for (int i = 0; i < 20; ++i)
        cells += "<td>CELL" + std::to_string(100 + i) + "</td>";
    PageCue cue(*api, "/cue");
    api->page(kStartPath, OrdersPage("<table border='1' style='width:1000px'><tr>" + cells + "</tr></table>"
                                         "<div style='width:2600px;border:1px solid'>WIDE-START <span style='float:right'>WIDE-END</span></div>",
                                     cue.script("window.print();")));
    ASSERT_TRUE(startClient());
    ASSERT_FALSE(display->waitForWindow(kMainTitle, 60s).empty()) << clientLog();
    cue.give();
    const std::string printout = acceptAndWaitForPrintout();
    ASSERT_FALSE(printout.empty());
    const PdfWords words = WordsOfPdf(printout);
    ASSERT_GT(words.pageWidth, 500);
    // At least 8 mm of paper left on either side of every word.
    const double margin = 8 / 25.4 * 72;
    for (const char* wanted : { "CELL100", "CELL109", "CELL119", "WIDE-START", "WIDE-END" }) {
        SCOPED_TRACE(wanted);
        const PdfWord* found = words.find(wanted);
        ASSERT_NE(found, nullptr);
        EXPECT_GE(found->xMin, margin);
        EXPECT_LE(found->xMax, words.pageWidth - margin);
    }
}

TEST_F(PrintOutput, TheDialogsCopiesAndPageRangeBecomeTheJobsOptions)
{
    // Three pages of text, so a range has something to pick.
    std::string pages;
    for (int i = 1; i <= 3; ++i)
        pages += "<div style='page-break-after:always'>SHEET-" + std::to_string(i) + "</div>";
    PageCue cue(*api, "/cue");
    api->page(kStartPath, OrdersPage(pages, cue.script("window.print();")));
    ASSERT_TRUE(startClient());
    ASSERT_FALSE(display->waitForWindow(kMainTitle, 60s).empty()) << clientLog();
    cue.give();
    const std::string dialog = display->waitForWindow(kPrintDialogTitle, 30s);
    ASSERT_FALSE(dialog.empty()) << clientLog();
    // Through the keyboard, as a user without a mouse would: the options shown (选项(&O)), the
    // printer's name (名称(&N)), then along the focus chain to "Pages from" 2 to 3, and 2 copies.
    ASSERT_EQ(display->run({ "xdotool", "windowactivate", "--sync", dialog }).exitCode, 0);
    std::vector<std::string> keys { "xdotool", "key", "--delay", "150", "alt+o", "alt+n", "Tab", "Tab", "Tab", "Tab",
                                    "Down", "Tab", "ctrl+a", "2", "Tab", "ctrl+a", "3", "Tab", "Tab", "ctrl+a", "2" };
    ASSERT_EQ(display->run(keys).exitCode, 0);
    const std::string printout = acceptAndWaitForPrintout();
    ASSERT_FALSE(printout.empty());
    const int job = cups->printedJobs().back();
    const std::map<std::string, std::string> attributes = cups->jobAttributes(job);
    EXPECT_EQ(attributes.count("copies") ? attributes.at("copies") : "", "2") << cups->printerOptions(job);
    EXPECT_EQ(attributes.count("page-ranges") ? attributes.at("page-ranges") : "", "2-3") << cups->printerOptions(job);
    const std::string text = TextOfPdf(printout);
    EXPECT_EQ(text.find("SHEET-1"), std::string::npos) << text;
    EXPECT_NE(text.find("SHEET-2"), std::string::npos) << text;
    EXPECT_NE(text.find("SHEET-3"), std::string::npos) << text;
}

// The user leaves right after accepting a print, while the print server is still taking the
// document: the window goes at once, and the process ends only once the document is with the
// server.
class SlowPrintServer : public PrintOutput {
protected:
    SlowPrintServer() { cupsOptions.gated = true; }
};

TEST_F(SlowPrintServer, APrintAcceptedJustBeforeLeavingStillReachesThePrinter)
{
    PageCue cue(*api, "/cue");
    api->page(kStartPath, OrdersPage("<p>INVOICE-AT-EXIT</p>", cue.script("window.print();")));
    ASSERT_TRUE(startClient());
    const std::string main = display->waitForWindow(kMainTitle, 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    cue.give();
    ASSERT_TRUE(acceptPrintDialog());
    ASSERT_TRUE(WaitUntil([&] { return cups->documentHeld(); }, 60s)) << clientLog() << cups->log();

    ASSERT_TRUE(display->requestClose(main));
    const std::string question = display->waitForWindow(kExitQuestionTitle, 20s);
    ASSERT_FALSE(question.empty()) << clientLog();
    ASSERT_TRUE(display->key(question, "Return"));
    EXPECT_TRUE(display->waitForNoWindow(kMainTitle, 20s)) << "the window stayed while the printer took its time";
    // A client that does not wait is gone by now; one that waits still holds its connection.
    WaitUntil([&] { return cups->holderGone(); }, 5s);
    cups->openGate();
    EXPECT_TRUE(cups->waitForPrintedJobs(1, 60s)) << clientLog() << cups->log();
    const std::optional<int> code = client.waitForExit(60s);
    ASSERT_TRUE(code.has_value()) << clientLog();
    EXPECT_EQ(*code, 0) << clientLog();
    if (!cups->printedJobs().empty()) {
        EXPECT_NE(TextOfPdf(cups->documentPath(cups->printedJobs().front())).find("INVOICE-AT-EXIT"), std::string::npos);
    }
}

// One-click receipts (--kiosk-printing): a page's print and the print key go to the default
// queue, a receipt roll here, with no dialog; a frame's print() returns once CUPS has the job.
// The switch on the command line, or in the engine's flags variable.
class KioskPrinting : public PrintOutput, public ::testing::WithParamInterface<bool> {
protected:
    KioskPrinting()
    {
        cupsOptions.paper = CupsServer::Paper::Roll80mm;
        cupsOptions.gated = true;
    }
};

TEST_P(KioskPrinting, APagesPrintAndThePrintKeyGoStraightToTheDefaultPrinter)
{
    const bool fromVariable = GetParam();
    PageCue cue(*api, "/cue");
    api->page("/returned", "ok");
    api->page(kStartPath, OrdersPage("<div style='width:72mm;font:12px sans-serif'>RECEIPT-PAGE</div>",
                                     cue.script("const f = document.createElement('iframe'); f.style.display = 'none';"
                                                "document.body.appendChild(f); f.contentDocument.write("
                                                "'<style>@page { size: 80mm auto; margin: 0 }</style><p>RECEIPT-KIOSK 收据</p>');"
                                                "f.contentDocument.close(); f.contentWindow.print(); fetch('/returned');")));
    if (fromVariable)
        clientEnvironment.emplace_back("QTWEBENGINE_CHROMIUM_FLAGS", "--kiosk-printing");
    ASSERT_TRUE(startClient(fromVariable ? std::vector<std::string> {} : std::vector<std::string> { "--kiosk-printing" }));
    const std::string main = display->waitForWindow(kMainTitle, 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    cue.give();
    // The document is on its way to CUPS, and the page's call still waits for it.
    ASSERT_TRUE(WaitUntil([&] { return cups->documentHeld(); }, 60s)) << clientLog() << cups->log();
    EXPECT_TRUE(api->requestsFor("/returned").empty());
    cups->openGate();
    ASSERT_TRUE(cups->waitForPrintedJobs(1, 60s)) << clientLog() << cups->log();
    EXPECT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/returned"; }, 20s));
    const std::string receipt = cups->documentPath(cups->printedJobs().back());
    EXPECT_NE(TextOfPdf(receipt).find("RECEIPT-KIOSK"), std::string::npos) << TextOfPdf(receipt);
    EXPECT_NEAR(WordsOfPdf(receipt).pageWidth, 80 / 25.4 * 72, 1.5);

    ASSERT_TRUE(display->key(main, "ctrl+p"));
    ASSERT_TRUE(cups->waitForPrintedJobs(2, 60s)) << clientLog() << cups->log();
    EXPECT_NE(TextOfPdf(cups->documentPath(cups->printedJobs().back())).find("RECEIPT-PAGE"), std::string::npos);
    EXPECT_TRUE(display->findWindows(kPrintDialogTitle).empty());
    EXPECT_TRUE(client.running());
}

INSTANTIATE_TEST_SUITE_P(Switch, KioskPrinting, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "FromTheVariable" : "OnTheCommandLine"); });

// Where the default printer cannot take it, the print dialog shows, as without the switch.
struct KioskFallback {
    const char* name;
    bool defaultQueue;
    bool refusing; // the queue refuses every job
};

class KioskFallsBackToTheDialog : public PrintOutput, public ::testing::WithParamInterface<KioskFallback> {
protected:
    KioskFallsBackToTheDialog() { cupsOptions.defaultQueue = GetParam().defaultQueue; }
};

TEST_P(KioskFallsBackToTheDialog, WhereTheDefaultPrinterCannotTakeIt)
{
    const KioskFallback& fallback = GetParam();
    if (fallback.refusing) {
        ASSERT_TRUE(cups->refuseJobs());
    }
    PageCue cue(*api, "/cue");
    api->page(kStartPath, OrdersPage("<p>INVOICE-FALLBACK</p>", cue.script("window.print();")));
    ASSERT_TRUE(startClient({ "-Kiosk-Printing" }));
    ASSERT_FALSE(display->waitForWindow(kMainTitle, 60s).empty()) << clientLog();
    cue.give();
    const std::string dialog = display->waitForWindow(kPrintDialogTitle, 30s);
    ASSERT_FALSE(dialog.empty()) << clientLog();
    ASSERT_TRUE(display->key(dialog, "Escape"));
    EXPECT_TRUE(display->waitForNoWindow(kPrintDialogTitle, 10s));
    EXPECT_TRUE(cups->printedJobs().empty());
    EXPECT_TRUE(client.running());
}

const KioskFallback kKioskFallbacks[] = {
    { "NoDefaultQueue", false, false },
    { "TheQueueRefusesTheJob", true, true },
};

INSTANTIATE_TEST_SUITE_P(Kiosk, KioskFallsBackToTheDialog, ::testing::ValuesIn(kKioskFallbacks),
                         [](const auto& info) { return std::string(info.param.name); });

// No printer at all (a print server that does not answer): the dialog's only choice is a file,
// offered under a name made of the frame's host, in the user's home; Enter writes it.
TEST_F(ClientTest, AnUntitledFramePrintsToTheFileTheDialogOffers)
{
    ASSERT_TRUE(display->startWindowManager());
    clientEnvironment.emplace_back("CUPS_SERVER", temp->path() + "/no-cups.sock");
    PageCue cue(*api, "/cue");
    api->page(kStartPath, "<!DOCTYPE html><html><body><h1>ORDERS-SCREEN</h1><script>"
                              + cue.script("const f = document.createElement('iframe'); f.style.display = 'none';"
                                           "document.body.appendChild(f);"
                                           "f.contentDocument.write('<p>INVOICE-TO-FILE 发票</p>'); f.contentDocument.close();"
                                           "f.contentWindow.print();")
                              + "</script></body></html>");
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/cue"; }, 60s)) << clientLog();
    cue.give();
    const std::string dialog = display->waitForWindow(kPrintDialogTitle, 30s);
    ASSERT_FALSE(dialog.empty()) << clientLog();
    ASSERT_TRUE(WaitUntil(
        [&] {
            display->key(dialog, "Return");
            return display->waitForNoWindow(kPrintDialogTitle, 2s);
        },
        20s))
        << "the dialog refused its own file name";
    const std::string file = home + "/" + api->requestsFor(kStartPath).front().host + ".pdf";
    ASSERT_TRUE(WaitUntil([&] { return TextOfPdf(file).find("INVOICE-TO-FILE") != std::string::npos; }, 30s))
        << file << "\n" << clientLog();
    EXPECT_EQ(TextOfPdf(file).find("ORDERS-SCREEN"), std::string::npos);
    EXPECT_TRUE(client.running());
}

// Receipts on the default queue, an 80 mm roll printer: laid out for the roll's printable width
// wherever they are printed from, whatever the width of the window they are shown in.
struct Receipt {
    const char* name;
    const char* pageRule; // the receipt's own @page rule, or none
    double printableMm; // the roll's width less the margins
};

void PrintTo(const Receipt& receipt, std::ostream* out)
{
    *out << receipt.name;
}

class ReceiptPrinting : public PrintOutput, public ::testing::WithParamInterface<Receipt> {
protected:
    ReceiptPrinting() { cupsOptions.paper = CupsServer::Paper::Roll80mm; }
};

TEST_P(ReceiptPrinting, IsPrintedAtTheRollsWidthFromAnyWindow)
{
    const Receipt& receipt = GetParam();
    // A 72 mm block of 12 px text, its two edges marked; the page's body keeps its 8 px margins.
    const std::string head = std::string("<title>Receipt</title><style>") + receipt.pageRule + "</style>";
    const std::string block = "<div style='width:72mm;font:12px sans-serif'><div>RCPT-LEFT 收据</div>"
                              "<div style='text-align:right'>RCPT-RIGHT</div><div>合计 12.00</div></div>";
    PageCue mainPrints(*api, "/main-prints");
    PageCue openUnsized(*api, "/open-unsized");
    PageCue openNarrow(*api, "/open-narrow");
    PageCue openFramed(*api, "/open-framed");
    // The way print libraries print a receipt: written into a hidden frame of the page.
    const std::string frameScript = "const f = document.createElement('iframe'); f.style.display = 'none';"
                                    "document.body.appendChild(f); f.contentDocument.write('<!DOCTYPE html>' + document.documentElement.outerHTML"
                                    ".replace(/<script[\\s\\S]*<\\/script>/, '')); f.contentDocument.close(); f.contentWindow.print();";
    api->page(kStartPath, "<!DOCTYPE html><html><head>" + head + "</head><body>" + block + "<script>{" + mainPrints.script("window.print();")
                  + "}{" + openUnsized.script("window.open('/receipt');") + "}{"
                  + openNarrow.script("window.open('/receipt', 'narrow', 'width=420,height=600');") + "}{"
                  + openFramed.script("window.open('/framed');") + "}</script></body></html>");
    api->page("/receipt", "<!DOCTYPE html><html><head>" + head + "</head><body>" + block
                  + "<script>addEventListener('load', () => window.print());</script></body></html>");
    api->page("/framed", "<!DOCTYPE html><html><head>" + head + "</head><body>" + block
                  + "<script>addEventListener('load', () => {" + frameScript + "});</script></body></html>");
    ASSERT_TRUE(startClient());
    ASSERT_FALSE(display->waitForWindow("^Receipt$", 60s).empty()) << clientLog();

    const double blockPt = 72 / 25.4 * 72;
    const double contentMm = 72 + 2 * 8 * 25.4 / 96; // the block and the body's margins
    const double needed = std::min(1.0, receipt.printableMm / contentMm);
    const struct {
        const char* from;
        PageCue* cue;
    } windows[] = { { "the main page", &mainPrints }, { "a pop-up opened without a size", &openUnsized },
                    { "a 420 px pop-up", &openNarrow }, { "a frame a pop-up wrote", &openFramed } };
    for (const auto& window : windows) {
        SCOPED_TRACE(window.from);
        const size_t before = cups->printedJobs().size();
        window.cue->give();
        const std::string printout = acceptAndWaitForPrintout(before);
        ASSERT_FALSE(printout.empty());
        const PdfWords words = WordsOfPdf(printout);
        const PdfWord* left = words.find("RCPT-LEFT");
        const PdfWord* right = words.find("RCPT-RIGHT");
        ASSERT_TRUE(left && right) << TextOfPdf(printout);
        const double scale = (right->xMax - left->xMin) / blockPt;
        std::cout << window.from << ": paper " << words.pageWidth << " pt, 12 px words " << left->yMax - left->yMin
                  << " pt tall, printed at " << scale << " of the receipt's size (" << needed << " needed to fit)\n";
        EXPECT_NEAR(words.pageWidth, 80 / 25.4 * 72, 1.5);
        // Shrunk only as far as the printable width needs, never blown up.
        EXPECT_GE(scale, 0.95 * needed);
        EXPECT_LE(scale, 1.02);
    }
    EXPECT_TRUE(client.running());
}

const Receipt kReceipts[] = {
    { "with its own page rule", "@page { size: 80mm auto; margin: 0 }", 80 },
    { "without a page rule", "", 80 - 2 * 10 }, // a browser's margins
};

INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptPrinting, ::testing::ValuesIn(kReceipts), [](const auto& info) {
    return std::string(info.param.pageRule[0] ? "PageRule" : "NoPageRule");
});

} // namespace
} // namespace e2e
