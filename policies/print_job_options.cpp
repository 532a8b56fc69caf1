/*
 * Turns the print dialog's choices into name and value pairs for CUPS. The options made from the
 * choices come first; the dialog's further options follow only where their name is not one decided
 * here, so they cannot contradict a choice. A single copy, an unnamed paper and an empty page
 * selection add no option.
 */
#include "policies/print_job_options.h"

#include "site/ascii.h"

#include <algorithm>

namespace {
// Options that are either set from the choices or already part of the document.
constexpr const char* kDecidedHere[] = {
    "copies", "collate", "multiple-document-handling", "page-ranges", "media", "sides", "print-color-mode",
    "landscape", "orientation-requested", "duplex", "colormodel", "document-format",
};

// The name is lowered before comparing, so "ColorModel" matches; entries of the list must
// therefore be in lower case.
bool decidedHere(const std::string& name)
{
    const std::string key = AsciiLower(name);
    return std::any_of(std::begin(kDecidedHere), std::end(kDecidedHere), [&](const char* known) { return key == known; });
}

const char* sidesName(PrintSides sides, bool landscape)
{
    switch (sides) {
    case PrintSides::OneSided:
        return "one-sided";
    case PrintSides::LongEdge:
        return "two-sided-long-edge";
    case PrintSides::ShortEdge:
        return "two-sided-short-edge";
    case PrintSides::Automatic:
        return landscape ? "two-sided-short-edge" : "two-sided-long-edge";
    }
    return "one-sided";
}
} // namespace

std::string PageRangesText(const std::vector<std::pair<int, int>>& ranges)
{
    std::string text;
    for (const auto& [first, last] : ranges) {
        // A range that starts before page 1 or runs backwards is dropped, not corrected: {1,3},
        // {4,2}, {5,5} gives "1-3,5".
        if (first < 1 || last < first)
            continue;
        if (!text.empty())
            text += ',';
        text += std::to_string(first);
        if (last != first)
            text += '-' + std::to_string(last);
    }
    return text;
}

PrintJobOptions CupsJobOptions(const PrintChoices& choices)
{
    PrintJobOptions options;
    if (choices.copies > 1) {
        options.emplace_back("copies", std::to_string(choices.copies));
        options.emplace_back("multiple-document-handling", choices.collate ? "separate-documents-collated-copies"
                                                                           : "separate-documents-uncollated-copies");
    }
    if (const std::string ranges = PageRangesText(choices.pageRanges); !ranges.empty())
        options.emplace_back("page-ranges", ranges);
    if (!choices.media.empty())
        options.emplace_back("media", choices.media);
    options.emplace_back("sides", sidesName(choices.sides, choices.landscape));
    options.emplace_back("print-color-mode", choices.color ? "color" : "monochrome");
    for (const auto& [name, value] : choices.more) {
        // A decided name is dropped even where no choice set it: "copies" among the further
        // options is ignored when one copy was chosen.
        if (!name.empty() && !decidedHere(name))
            options.emplace_back(name, value);
    }
    return options;
}
