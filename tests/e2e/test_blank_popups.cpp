// Blank pop-ups a page writes into, on the real engine: the receipt and slip printing of business
// pages (window.open(''), document.write, print, close). Each shows the written document in a
// window of its own, read as a screen reader reads it, and the client and its main page live on.
// The engine's own fault behind them is checked in a bare window, which reports whether this
// engine still has it.
#include "e2e_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#ifndef BARE_BLANK_POPUP_PATH
#error "BARE_BLANK_POPUP_PATH names the bare-window reproduction"
#endif

namespace e2e {
namespace {

constexpr const char* kPrintDialogTitle = "^打印$"; // Qt's print dialog in the client's language

// What the opener does with its blank pop-up `w` once the user has clicked.
struct BlankPopupCase {
    const char* name;
    const char* script; // kDocument, kTitle and kText are in scope
    bool prints; // the pop-up asks to print; the user cancels, then closes the pop-up
};

const BlankPopupCase kCases[] = {
    { "WrittenAtOnce", "w.document.write(kDocument); w.document.close();", false },
    { "WrittenAfterASecondAndAHalf",
      "setTimeout(() => { w.document.write(kDocument); w.document.close(); }, 1500);", false },
    { "InnerHtmlAfterASecondAndAHalf",
      "setTimeout(() => { w.document.title = kTitle; w.document.body.innerHTML = '<h1>' + kText + '</h1>'; }, 1500);",
      false },
    { "WrittenAndPrinted", "w.document.write(kDocument); w.document.close(); w.print();", true },
    { "WrittenAndLeftOpen", "w.document.write(kDocument);", false },
};

class BlankPopups : public AccessibleClientTest, public ::testing::WithParamInterface<BlankPopupCase> {
protected:
    void SetUp() override
    {
        AccessibleClientTest::SetUp();
        // Qt WebEngine keeps pages off the accessibility bus on Linux unless asked.
        clientEnvironment.emplace_back("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    }

    // Whether a screen reader reads the heading in some window of the client.
    bool headingShown(const std::string& text) const { return bus.shows("heading", { text }); }

    // Whether the main page still runs: it reports to its server twice more from now on.
    bool mainPageBeats() const
    {
        const size_t before = api->requestsFor("/heartbeat").size();
        return WaitUntil([&] { return api->requestsFor("/heartbeat").size() >= before + 2; }, 20s);
    }
};

TEST_P(BlankPopups, ShowTheWrittenDocumentAndTheClientLivesOn)
{
    const BlankPopupCase& test = GetParam();
    ASSERT_TRUE(display->startWindowManager());
    const std::string title = std::string("Receipt ") + test.name;
    const std::string text = std::string("Paid in full: ") + test.name;
    api->page(kStartPath,
              "<html><head><title>Till</title></head><body style='margin:0'>"
              "<button id='pay' style='width:100vw;height:100vh'>Print receipt</button><script>"
              "setInterval(() => fetch('/heartbeat'), 300);"
              "const kTitle = '" + title + "', kText = '" + text + "';"
              "const kDocument = '<html><head><title>' + kTitle + '</title></head><body><h1>' + kText + '</h1></body></html>';"
              "document.getElementById('pay').addEventListener('click', () => {"
              "  const w = window.open('', '_blank', 'width=500,height=400');"
              + std::string(test.script) + " fetch('/done'); });"
              "</script></body></html>");
    ASSERT_TRUE(startClient());
    const std::string main = display->waitForWindow("^Till$", 60s);
    ASSERT_FALSE(main.empty()) << clientLog();
    ASSERT_TRUE(mainPageBeats()) << clientLog();

    // The user's click opens the pop-up (the engine lets a page open windows on a gesture).
    ASSERT_TRUE(WaitUntil(
        [&] {
            display->click(main, 700, 450);
            return !display->findWindows("^" + title + "$").empty();
        },
        30s, 2s))
        << clientLog();
    EXPECT_TRUE(WaitUntil([&] { return headingShown(text); }, 30s, 1s)) << clientLog();

    if (test.prints) {
        // The pop-up's print request opens the client's print flow; the user cancels it, and
        // closes the pop-up.
        const std::string dialog = display->waitForWindow(kPrintDialogTitle, 30s);
        ASSERT_FALSE(dialog.empty()) << clientLog();
        ASSERT_TRUE(display->key(dialog, "Escape"));
        EXPECT_TRUE(display->waitForNoWindow(kPrintDialogTitle, 20s)) << clientLog();
        EXPECT_TRUE(WaitUntil([&] { return headingShown(text); }, 20s, 1s));
        const std::string popup = display->waitForWindow("^" + title + "$", 5s);
        ASSERT_FALSE(popup.empty());
        ASSERT_TRUE(display->requestClose(popup));
        EXPECT_TRUE(display->waitForNoWindow("^" + title + "$", 20s)) << clientLog();
    }
    EXPECT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.path == "/done"; }, 20s)) << clientLog();
    EXPECT_TRUE(client.running()) << clientLog();
    EXPECT_TRUE(mainPageBeats()) << clientLog();
    if (!test.prints) {
        // Left open, it stays: the opener has gone on and its page has beaten twice since.
        EXPECT_FALSE(display->findWindows("^" + title + "$").empty());
        EXPECT_TRUE(headingShown(text));
    }
    EXPECT_EQ(quitClient("^Till$"), 0) << clientLog();
}

INSTANTIATE_TEST_SUITE_P(Cases, BlankPopups, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BlankPopupCase>& info) { return info.param.name; });

// How a program ended, in words.
std::string Ending(const ProgramResult& result)
{
    if (result.signal != 0)
        return std::string("ended by ") + strsignal(result.signal);
    return result.exitCode >= 0 ? "exit " + std::to_string(result.exitCode) : std::string("no exit in time");
}

// The engine's fault in a bare window: whether this engine still ends the process when a page
// writes into a blank pop-up shown in a view (it reports; a fixed engine passes), and that the
// way the client readies a pop-up's page holds in the bare window too.
TEST(BareBlankPopup, ReportsWhetherTheEngineStillHasTheFault)
{
    XDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    TempDir temp;
    const std::map<std::string, std::string> environment = {
        { "DISPLAY", display.name() },
        { "HOME", temp.path() },
        { "XDG_RUNTIME_DIR", temp.makeDir("runtime", 0700) },
        { "QTWEBENGINE_DISABLE_SANDBOX", "1" }, // a bare program; the sandbox has no part in the fault
    };
    std::vector<std::string> faulty;
    for (const char* when : { "now", "later", "inner" }) {
        SCOPED_TRACE(when);
        const ProgramResult plain = RunProgram({ BARE_BLANK_POPUP_PATH, "plain", when }, environment, 90s);
        if (plain.exitCode != 0)
            faulty.push_back(std::string(when) + " (" + Ending(plain) + ")");
        const ProgramResult prepared = RunProgram({ BARE_BLANK_POPUP_PATH, "prepared", when }, environment, 90s);
        EXPECT_EQ(prepared.exitCode, 0) << Ending(prepared) << "\n" << prepared.output;
    }
    if (faulty.empty()) {
        std::printf("[ engine ] a blank pop-up written in a plain view survives: the engine's fault is gone, "
                    "and the client's preparation of pop-up pages may go\n");
        return;
    }
    std::string cases;
    for (const std::string& c : faulty)
        cases += " " + c;
    GTEST_SKIP() << "the engine still ends the process for a blank pop-up written in a plain view:" << cases;
}

} // namespace
} // namespace e2e
