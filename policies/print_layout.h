// How a printed document sits on the paper, as a browser prints it: about a centimetre of margin
// unless the document's own @page rule names its margins, the document's @page size when it names
// one, and content wider than the printable width shrunk until it fits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A page box, width and height in millimetres.
struct PaperMm {
    double width = 0;
    double height = 0;
};

struct PageMarginsMm {
    double top = 0;
    double right = 0;
    double bottom = 0;
    double left = 0;
};

// What the printed document says about its pages, read from it just before it is printed.
struct PrintedDocumentFacts {
    // The values of its @page rule as written ("2cm", "0", "auto"), empty when it sets none.
    std::string marginTop;
    std::string marginRight;
    std::string marginBottom;
    std::string marginLeft;
    std::string size; // "A5 landscape", "80mm 200mm", ...
    // The narrowest width its content can be laid out in, in CSS pixels.
    double contentWidthPx = 0;
};

struct PrintLayout {
    PaperMm page;
    PageMarginsMm margins;
    // Applied to the document (CSS zoom) on top of the engine's own shrinking, which goes only so
    // far: below 1 only for content wider than the engine shrinks onto the page by itself.
    double zoom = 1.0;
};

// The margin a browser gives a page that names none.
inline constexpr double kDefaultPrintMarginMm = 10.0;
// The engine lays wide content out up to about this many times the printable width, then shrinks
// it onto the page (measured on Qt WebEngine 6.4: 1.5, less the page's own body margins).
inline constexpr double kEngineShrinkLimit = 1.4;
// Content is never shrunk below this share of its size: wider content is cut at the right edge.
inline constexpr double kSmallestPrintScale = 0.2;

// The paper is the one chosen (already turned for landscape); the document's facts may change it.
PrintLayout ChoosePrintLayout(const PaperMm& paper, const PrintedDocumentFacts& facts);

// A CSS length in millimetres; a percentage is of `wholeMm`. Nothing for "auto", a negative
// length or a unit that depends on the document (em, vw, ...).
std::optional<double> CssLengthMm(std::string_view text, double wholeMm);
// The page box an @page size value asks for, given the paper chosen; nothing for "auto" or a
// value not understood.
std::optional<PaperMm> CssPageSize(std::string_view text, const PaperMm& paper);
