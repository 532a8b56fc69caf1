// The options a print job carries to its CUPS queue, from the choices made in the print dialog.
// The paper and the orientation are already in the document (the engine lays its PDF out on
// them); the printer is told the paper so it takes the right tray, and nothing about orientation.
#pragma once

#include <string>
#include <utility>
#include <vector>

using PrintJobOptions = std::vector<std::pair<std::string, std::string>>;

enum class PrintSides {
    OneSided,
    LongEdge, // turned over like a book (portrait)
    ShortEdge, // turned over like a calendar (landscape)
    Automatic, // the long edge for portrait, the short edge for landscape
};

struct PrintChoices {
    int copies = 1;
    bool collate = true;
    std::vector<std::pair<int, int>> pageRanges; // first and last page, from 1; empty: all pages
    std::string media; // the paper as the printer names it ("A4"); empty: the printer's own
    PrintSides sides = PrintSides::OneSided;
    bool landscape = false;
    bool color = true;
    // Further options the dialog gathered (its own page set, pages per sheet, the printer's
    // settings); the ones above win over these.
    PrintJobOptions more;
};

PrintJobOptions CupsJobOptions(const PrintChoices& choices);
// "1-3,5" from the ranges; single pages written alone, empty for none.
std::string PageRangesText(const std::vector<std::pair<int, int>>& ranges);
