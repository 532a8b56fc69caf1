// The folder a page's file chooser (<input type=file>) opens in: the user's documents, else their
// home, and once they have chosen a file, the folder they chose it from, for the rest of the run.
// Never the client's own folder.
#pragma once

#include <string>

struct ChooserFolderFacts {
    std::string lastChosen; // the folder of the last chosen file this run; empty before the first
    bool lastChosenExists = false;
    std::string documents; // the user's documents folder (XDG); empty when none is known
    bool documentsExists = false;
    std::string home;
};

std::string FirstChooserFolder(const ChooserFolderFacts& facts);
