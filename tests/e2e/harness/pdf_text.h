// What a printout says, read back as a user's tools read it: pdftotext's text and word boxes,
// pdffonts' list of fonts.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// One word of a page and its box, in points from the page's top left corner.
struct PdfWord {
    std::string text;
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
};

struct PdfWords {
    double pageWidth = 0; // the first page's
    std::vector<PdfWord> words; // every page's, in reading order
    // The first word with that text; null when there is none.
    const PdfWord* find(const std::string& text) const;
};

// pdftotext -bbox.
PdfWords WordsOfPdf(const std::string& pdfPath);
// pdftotext -layout.
std::string TextOfPdf(const std::string& pdfPath);
// How many fonts pdffonts lists: none for a document that is only pictures.
int FontCountOfPdf(const std::string& pdfPath);

} // namespace e2e
