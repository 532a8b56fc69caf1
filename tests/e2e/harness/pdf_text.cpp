/*
 * Runs the pdftotext and pdffonts tools on a file and turns their printed output into words with
 * boxes, plain text or a font count. Output without matches gives empty or zero results.
 */
#include "pdf_text.h"

#include "wait.h"

#include <algorithm>
#include <regex>

namespace e2e {

const PdfWord* PdfWords::find(const std::string& text) const
{
    // Compares whole words exactly. The pointer leads into the words vector and is good only while
    // that is alive and unchanged.
    const auto found = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == text; });
    return found == words.end() ? nullptr : &*found;
}

PdfWords WordsOfPdf(const std::string& pdfPath)
{
    const std::string html = RunProgram({ "pdftotext", "-bbox", pdfPath, "-" }).output;
    PdfWords result;
    std::smatch page;
    if (std::regex_search(html, page, std::regex("<page width=\"([0-9.]+)\"")))
        result.pageWidth = std::stod(page[1]);
    // Kept in a named variable because the iterators below refer to it for the whole loop.
    const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        result.words.push_back({ m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]) });
    }
    return result;
}

std::string TextOfPdf(const std::string& pdfPath)
{
    return RunProgram({ "pdftotext", "-layout", pdfPath, "-" }).output;
}

int FontCountOfPdf(const std::string& pdfPath)
{
    // Two header lines, then one line a font.
    const std::string fonts = RunProgram({ "pdffonts", pdfPath }).output;
    // Five lines of output mean three fonts; with no output, 0 - 2 is raised to 0.
    return std::max(0, static_cast<int>(std::count(fonts.begin(), fonts.end(), '\n')) - 2);
}

} // namespace e2e
