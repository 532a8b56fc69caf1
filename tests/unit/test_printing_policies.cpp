// Where a printed document sits on the paper, how often a page's own script may print, and the
// file a print is offered as.
#include "policies/download_naming.h"
#include "policies/print_file_name.h"
#include "policies/print_layout.h"
#include "policies/print_throttle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr PaperMm kA4 { 210, 297 };
constexpr PaperMm kA4Landscape { 297, 210 };

TEST(PrintLayout, MarginsSizeAndShrinkFollowTheDocumentAsABrowserDoes)
{
    const struct {
        const char* name;
        PaperMm paper;
        // These are the page's margins as CSS text (top, right, bottom, left), its size text and
        // its content's width in pixels; empty text or 0 means nothing was said. Percentages
        // differ by side: 10% of A4 is 29.7 mm at the top, from the height, but 21 mm at the
        // right, from the width. Side margins of 120 and 100 mm exceed the 210 mm width, so the
        // default returns.
        PrintedDocumentFacts facts;
        PaperMm page;
        PageMarginsMm margins; // top, right, bottom, left
        // The paper less its side margins is the room in CSS pixels: 190 mm × 96 / 25.4 is 718.11.
        // Content up to 1.4 times that needs no zoom; 2500 px gets about 0.402, while 20000 px
        // would get 0.05 and stops at 0.28. On landscape A4 the room is 1047 px, so 1400 px still
        // fits within the 1.4.
        double zoom;
    } cases[] = {
        { "nothing said: a centimetre all round", kA4, {}, kA4, { 10, 10, 10, 10 }, 1.0 },
        { "landscape paper chosen", kA4Landscape, {}, kA4Landscape, { 10, 10, 10, 10 }, 1.0 },
        { "the page's own margins win", kA4, { "30mm", "1in", "2cm", "72pt", "", 0 }, kA4, { 30, 25.4, 20, 25.4 }, 1.0 },
        { "margin 0, as receipts ask", kA4, { "0", "0", "0", "0", "", 0 }, kA4, { 0, 0, 0, 0 }, 1.0 },
        { "only some sides named", kA4, { "", "5mm", "", "", "", 0 }, kA4, { 10, 5, 10, 10 }, 1.0 },
        { "auto and unknown units keep the default", kA4, { "auto", "2em", "10vw", "-5mm", "", 0 }, kA4,
          { 10, 10, 10, 10 }, 1.0 },
        { "percentages of the page box", kA4, { "10%", "10%", "", "", "", 0 }, kA4, { 29.7, 21, 10, 10 }, 1.0 },
        { "96 px is an inch", kA4, { "96px", "", "", "", "", 0 }, kA4, { 25.4, 10, 10, 10 }, 1.0 },
        { "margins leaving no paper fall back", kA4, { "", "120mm", "", "100mm", "", 0 }, kA4, { 10, 10, 10, 10 }, 1.0 },
        { "the page's size wins", kA4, { "", "", "", "", "A5 landscape", 0 }, { 210, 148 }, { 10, 10, 10, 10 }, 1.0 },
        { "a receipt roll", kA4, { "0", "0", "0", "0", "80mm 200mm", 0 }, { 80, 200 }, { 0, 0, 0, 0 }, 1.0 },
        { "landscape alone turns the paper", kA4, { "", "", "", "", "landscape", 0 }, kA4Landscape,
          { 10, 10, 10, 10 }, 1.0 },
        { "letter by name", kA4, { "", "", "", "", "letter", 0 }, { 215.9, 279.4 }, { 10, 10, 10, 10 }, 1.0 },
        { "size not understood keeps the paper", kA4, { "", "", "", "", "A4 A5", 0 }, kA4, { 10, 10, 10, 10 }, 1.0 },
        // A4 less two centimetres is 718 CSS pixels: the engine itself shrinks up to 1005.
        { "a 1000-px table: the engine's shrink suffices", kA4, { "", "", "", "", "", 1000 }, kA4,
          { 10, 10, 10, 10 }, 1.0 },
        { "a 2500-px table: zoomed to what the engine shrinks", kA4, { "", "", "", "", "", 2500 }, kA4,
          { 10, 10, 10, 10 }, 1.4 * 718.11 / 2500 },
        { "no further than a fifth", kA4, { "", "", "", "", "", 20000 }, kA4, { 10, 10, 10, 10 }, 0.2 * 1.4 },
        { "wide content on a landscape page", kA4Landscape, { "", "", "", "", "", 1400 }, kA4Landscape,
          { 10, 10, 10, 10 }, 1.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintLayout layout = ChoosePrintLayout(c.paper, c.facts);
        EXPECT_NEAR(layout.page.width, c.page.width, 0.01);
        EXPECT_NEAR(layout.page.height, c.page.height, 0.01);
        EXPECT_NEAR(layout.margins.top, c.margins.top, 0.01);
        EXPECT_NEAR(layout.margins.right, c.margins.right, 0.01);
        EXPECT_NEAR(layout.margins.bottom, c.margins.bottom, 0.01);
        EXPECT_NEAR(layout.margins.left, c.margins.left, 0.01);
        EXPECT_NEAR(layout.zoom, c.zoom, 0.001);
    }
}

TEST(ScriptedPrint, APageThatKeepsPrintingWaitsLongerEachTime)
{
    // Each step: a request, whether it opens a dialog, and how long that dialog stays open.
    const struct {
        // Quiet time is counted from the end of the step before: the second dialog closes at 3900,
        // so the request at 5700 comes after 1.8 s, short of the 4 s it needs.
        int64_t askMs;
        bool gesture;
        bool opens;
        int64_t dialogMs;
    } steps[] = {
        { 0, false, true, 300 }, // the first: at once
        { 1500, false, false, 0 }, // 1.2 s after it closed: within 2 s
        { 3600, false, true, 300 }, // 2.1 s quiet: the second
        { 5700, false, false, 0 }, // now 4 s are needed, and each request starts the wait again
        { 7800, false, false, 0 },
        { 11900, false, true, 300 }, // 4.1 s quiet: the third
        { 20000, false, false, 0 }, // 7.8 s < 8 s
        { 28100, false, true, 300 }, // 8.1 s: the fourth
        { 44000, false, false, 0 }, // 15.6 s < 16 s
        { 60100, false, true, 300 }, // 16.1 s: the fifth
        { 90000, false, false, 0 }, // 29.6 s < 32 s: the wait stays at 32 s
        { 92000, true, true, 300 }, // a click in the page: served at once, and counted afresh
        { 93000, false, false, 0 }, // but the page's own request after it waits again
        { 200000, false, true, 300 }, // after a long pause: at once
        { 202400, false, true, 300 }, // and 2 s after it
    };
    // One history runs through the whole table, so a step inserted or moved can change the answers
    // after it.
    ScriptedPrintHistory history;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.askMs);
        EXPECT_EQ(AllowScriptedPrint(history, step.askMs, step.gesture), step.opens);
        // The end is reported for refused requests too, at the moment they were made, which
        // restarts the quiet time: 11900 is measured from the refusal at 7800, not from the dialog
        // that closed at 3900.
        ScriptedPrintEnded(history, step.askMs + step.dialogMs);
    }
}

TEST(ScriptedPrint, AnIntervalOfJustOverTwoSecondsGetsFewDialogs)
{
    // setInterval(print, 2100), each dialog cancelled half a second after it opens.
    ScriptedPrintHistory history;
    int dialogs = 0;
    // By the rules of the table above, 2100 opens and closes at 2600; 4200 is 1.6 s later and
    // refused; 6300 is 2.1 s after that and opens. From then on 4 s are needed, but requests 2.1 s
    // apart keep restarting the wait, so two dialogs open in the minute.
    for (int64_t now = 2100; now <= 60000; now += 2100) {
        const bool opens = AllowScriptedPrint(history, now, false);
        dialogs += opens;
        ScriptedPrintEnded(history, now + (opens ? 500 : 0));
    }
    // The bounds are looser than that count, which leaves room to tune the waits; the lower one
    // catches a throttle that refuses even the first request.
    EXPECT_LE(dialogs, 4);
    EXPECT_GE(dialogs, 1);
}

} // namespace

#include "policies/print_job_options.h"

namespace {

TEST(PrintJobOptions, TheDialogsChoicesBecomeTheJobsOptions)
{
    // Starts from the default choices on A4, applies the case's change and converts the result, so
    // a case states just its own difference.
    const auto with = [](auto change) {
        PrintChoices choices;
        choices.media = "A4";
        change(choices);
        return CupsJobOptions(choices);
    };
    // The cases below pick these by index: plain[0] is the paper, plain[1] the sides, plain[2] the
    // colour. An entry inserted here would shift them.
    const PrintJobOptions plain { { "media", "A4" }, { "sides", "one-sided" }, { "print-color-mode", "color" } };
    const struct {
        const char* name;
        // A single copy sends neither "copies" nor a handling option. Of the page ranges, { 0, 1 }
        // starts below page 1 and { 4, 2 } runs backwards, so both are left out; { 5, 5 } is
        // written as one number, giving "2-3,5". An empty paper name sends no "media" at all.
        PrintJobOptions options;
        PrintJobOptions expected;
    } cases[] = {
        { "defaults", with([](PrintChoices&) {}), plain },
        { "two copies, collated", with([](PrintChoices& c) { c.copies = 2; }),
          { { "copies", "2" }, { "multiple-document-handling", "separate-documents-collated-copies" }, plain[0], plain[1],
            plain[2] } },
        { "three copies, not collated",
          with([](PrintChoices& c) {
              c.copies = 3;
              c.collate = false;
          }),
          { { "copies", "3" }, { "multiple-document-handling", "separate-documents-uncollated-copies" }, plain[0],
            plain[1], plain[2] } },
        { "page ranges", with([](PrintChoices& c) { c.pageRanges = { { 2, 3 }, { 5, 5 }, { 0, 1 }, { 4, 2 } }; }),
          { { "page-ranges", "2-3,5" }, plain[0], plain[1], plain[2] } },
        { "the printer's own paper", with([](PrintChoices& c) { c.media.clear(); }), { plain[1], plain[2] } },
        { "both sides, portrait", with([](PrintChoices& c) { c.sides = PrintSides::Automatic; }),
          { plain[0], { "sides", "two-sided-long-edge" }, plain[2] } },
        { "both sides, landscape",
          with([](PrintChoices& c) {
              // Automatic follows the orientation: the long edge for portrait, the short edge for
              // landscape.
              c.sides = PrintSides::Automatic;
              c.landscape = true;
          }),
          { plain[0], { "sides", "two-sided-short-edge" }, plain[2] } },
        { "short edge chosen", with([](PrintChoices& c) { c.sides = PrintSides::ShortEdge; }),
          { plain[0], { "sides", "two-sided-short-edge" }, plain[2] } },
        { "grey", with([](PrintChoices& c) { c.color = false; }),
          { plain[0], plain[1], { "print-color-mode", "monochrome" } } },
        { "the dialog's further options, less what is decided here",
          with([](PrintChoices& c) {
              // "Copies" is dropped despite its capital; otherwise its 9 would contradict the
              // count chosen in the dialog. "landscape" and the nameless entry go too, and the
              // rest follow the job's own options in the order given.
              c.more = { { "number-up", "2" }, { "Copies", "9" }, { "landscape", "" }, { "page-set", "odd" }, { "", "x" } };
          }),
          { plain[0], plain[1], plain[2], { "number-up", "2" }, { "page-set", "odd" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.options, c.expected);
    }
}

TEST(PrintFileName, IsAPlainNameFromTheTitleElseTheHost)
{
    const struct {
        const char* name;
        const char* title;
        const char* url;
        // The title is tried first, then the URL's host, then "print". A title with nothing left
        // after trimming dots, blanks and invisible characters counts as missing. Refused
        // characters become one underscore each, so "[::1]" gives "[__1]" and the newline escape
        // in "line\none" gives "line_one". A final ".PDF" is replaced, not doubled.
        const char* file;
    } cases[] = {
        { "the title", "Orders", "http://api.example.com/regsaas", "Orders.pdf" },
        { "Chinese title", "收据 #12", "http://api.example.com/", "收据 #12.pdf" },
        { "no title: the host, without scheme, user and port", "", "http://me:pw@api.example.com:8080/home?x=1",
          "api.example.com.pdf" },
        { "blank title", "  \t ", "https://shop.example.net", "shop.example.net.pdf" },
        { "an untitled written frame, no host", "", "about:blank", "print.pdf" },
        { "an IPv6 host keeps its address", "", "http://[::1]:80/x", "[__1].pdf" },
        { "slashes never make folders", "Orders 1/2", "", "Orders 1_2.pdf" },
        { "what FAT and NTFS refuse", "a\\b:c*d?e\"f<g>h|i", "", "a_b_c_d_e_f_g_h_i.pdf" },
        { "control characters", "line\none\x7f", "", "line_one_.pdf" },
        { "dots and blanks at the ends", " ..hidden. ", "", "hidden.pdf" },
        { "a title already naming a PDF", "invoice.PDF", "", "invoice.pdf" },
        { "nothing but dots", "...", "", "print.pdf" },
        { "only a zero-width space", "\xe2\x80\x8b", "", "print.pdf" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintFileName(c.title, c.url), c.file);
    }
    // Long titles stay within a file name's 255 bytes, whole characters and the extension kept.
    const std::string name = PrintFileName(std::string(200, 'x') + std::string(60, 'y') + "收据收据", "");
    // The title is 272 bytes in UTF-8, 260 letters and four characters of three bytes each, so it
    // has to be cut, and the cut must spare its beginning.
    EXPECT_LE(name.size(), kMaxDownloadNameBytes);
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
    EXPECT_EQ(name.substr(0, 200), std::string(200, 'x'));
}

TEST(PrintFileName, GoesToTheFirstFolderTheUserCanWrite)
{
    // The order is the documents folder and whether it is writable, the same for the home folder,
    // then the temporary folder, which has no flag because nothing comes after it.
    PrintFolderFacts facts { "/home/u/Documents", true, "/home/u", true, "/tmp" };
    EXPECT_EQ(PrintFileFolder(facts), "/home/u/Documents");
    facts.documentsWritable = false;
    EXPECT_EQ(PrintFileFolder(facts), "/home/u");
    facts.homeWritable = false;
    EXPECT_EQ(PrintFileFolder(facts), "/tmp");
    // An empty path is passed over even when it is flagged writable.
    EXPECT_EQ(PrintFileFolder({ "", true, "/home/u", true, "/tmp" }), "/home/u");
}

} // namespace
