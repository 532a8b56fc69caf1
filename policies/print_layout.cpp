/*
 * Works out a printed document's page box, margins and zoom. ChoosePrintLayout settles the page
 * first, since percentage margins and the check on the space left need its width and height, then
 * the margins, then the zoom from the width between them. CSS values that cannot be used fall
 * back: a page size to the paper chosen, a margin to the default.
 */
#include "policies/print_layout.h"

#include "site/ascii.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
constexpr double kCssPixelsPerMm = 96.0 / 25.4;
// Margins never leave less than this of the page to print on, in millimetres.
constexpr double kSmallestPrintableMm = 20.0;

// CSS units of absolute length, in millimetres.
constexpr struct {
    const char* unit;
    double mm;
} kLengthUnits[] = {
    { "mm", 1.0 },
    { "cm", 10.0 },
    { "q", 0.25 }, // quarter-millimetre
    { "in", 25.4 },
    { "pt", 25.4 / 72.0 },
    { "pc", 25.4 / 6.0 },
    { "px", 25.4 / 96.0 },
};

// Named page sizes of CSS Paged Media, portrait, in millimetres.
constexpr struct {
    const char* name;
    PaperMm size;
} kPageSizes[] = {
    { "a5", { 148, 210 } },
    { "a4", { 210, 297 } },
    { "a3", { 297, 420 } },
    { "b5", { 176, 250 } },
    { "b4", { 250, 353 } },
    { "jis-b5", { 182, 257 } },
    { "jis-b4", { 257, 364 } },
    { "letter", { 215.9, 279.4 } },
    { "legal", { 215.9, 355.6 } },
    { "ledger", { 279.4, 431.8 } },
};

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> result;
    std::string current;
    for (const char c : text) {
        if (IsAsciiSpace(c)) {
            if (!current.empty())
                result.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next word.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

// The sides are sorted first, so a paper that already lies the wanted way is not turned again.
PaperMm turned(const PaperMm& paper, bool landscape)
{
    const double shorter = std::min(paper.width, paper.height);
    const double longer = std::max(paper.width, paper.height);
    return landscape ? PaperMm { longer, shorter } : PaperMm { shorter, longer };
}

// One side pair's margins: the document's where it names them, else the default; both back to
// the default when they would leave too little of the page.
void chooseSides(double& first, double& second, const std::string& firstText, const std::string& secondText,
                 double wholeMm)
{
    first = CssLengthMm(firstText, wholeMm).value_or(kDefaultPrintMarginMm);
    second = CssLengthMm(secondText, wholeMm).value_or(kDefaultPrintMarginMm);
    // Both sides go back together: on a 210 mm page, 100 mm and 95 mm leave 15 mm, so both become
    // 10 mm. The quarter takes over on pages narrower than 40 mm, so the margins take at most
    // half.
    if (wholeMm - first - second < kSmallestPrintableMm) {
        first = std::min(kDefaultPrintMarginMm, wholeMm / 4);
        second = first;
    }
}
} // namespace

std::optional<double> CssLengthMm(std::string_view text, double wholeMm)
{
    const std::string value = AsciiLower(text);
    const std::vector<std::string> parts = words(value);
    if (parts.size() != 1)
        return std::nullopt;
    const std::string& word = parts.front();
    char* end = nullptr;
    const double number = std::strtod(word.c_str(), &end);
    // An end still at the start means no number was read, as for "auto". The last test catches
    // NaN, which strtod accepts and which compares false with 0.
    if (end == word.c_str() || number < 0 || number != number)
        return std::nullopt;
    const std::string unit(end);
    if (unit.empty())
        return number == 0 ? std::optional<double>(0.0) : std::nullopt; // only 0 may go without a unit
    if (unit == "%")
        return wholeMm * number / 100.0;
    for (const auto& known : kLengthUnits) {
        if (unit == known.unit)
            return number * known.mm;
    }
    return std::nullopt;
}

std::optional<PaperMm> CssPageSize(std::string_view text, const PaperMm& paper)
{
    const std::vector<std::string> parts = words(AsciiLower(text));
    if (parts.empty() || parts.size() > 2)
        return std::nullopt;
    std::optional<PaperMm> named;
    std::optional<bool> landscape;
    std::vector<double> lengths;
    for (const std::string& word : parts) {
        if (word == "landscape" || word == "portrait") {
            if (landscape)
                return std::nullopt;
            landscape = word == "landscape";
            continue;
        }
        const auto known = std::find_if(std::begin(kPageSizes), std::end(kPageSizes),
                                        [&](const auto& size) { return word == size.name; });
        if (known != std::end(kPageSizes)) {
            if (named)
                return std::nullopt;
            named = known->size;
            continue;
        }
        // A page size has no whole to take a percentage of, so percentages are refused, as are
        // zero lengths and words such as "auto".
        const std::optional<double> length = CssLengthMm(word, 0);
        if (!length || *length <= 0 || word.back() == '%')
            return std::nullopt;
        lengths.push_back(*length);
    }
    // Lengths stand alone and are never turned: "80mm 200mm" is width then height, "100mm" a
    // square, and "100mm landscape" is refused.
    if (!lengths.empty()) {
        if (named || landscape)
            return std::nullopt;
        return lengths.size() == 1 ? PaperMm { lengths[0], lengths[0] } : PaperMm { lengths[0], lengths[1] };
    }
    const PaperMm base = named.value_or(paper);
    // A named size without an orientation is portrait whatever the paper: "A5" with A4 landscape
    // chosen gives 148 by 210 mm. An orientation alone turns the chosen paper.
    const bool wide = landscape.value_or(named ? false : paper.width > paper.height);
    return turned(base, wide);
}

PrintLayout ChoosePrintLayout(const PaperMm& paper, const PrintedDocumentFacts& facts)
{
    PrintLayout layout;
    layout.page = facts.size.empty() ? paper : CssPageSize(facts.size, paper).value_or(paper);
    chooseSides(layout.margins.left, layout.margins.right, facts.marginLeft, facts.marginRight, layout.page.width);
    chooseSides(layout.margins.top, layout.margins.bottom, facts.marginTop, facts.marginBottom, layout.page.height);
    const double printablePx = (layout.page.width - layout.margins.left - layout.margins.right) * kCssPixelsPerMm;
    // The zoom only brings content down to the width the engine shrinks by itself. With 190 mm
    // printable, about 718 px, content up to about 1005 px keeps zoom 1, while 1436 px gives scale
    // 0.5 and zoom 0.7. Past about 3591 px the scale stays at 0.2 and the zoom at 0.28.
    if (facts.contentWidthPx > kEngineShrinkLimit * printablePx) {
        const double scale = std::max(printablePx / facts.contentWidthPx, kSmallestPrintScale);
        layout.zoom = scale * kEngineShrinkLimit;
    }
    return layout;
}
