/*
 * Tries the candidates in order, relying on the caller's existence flags.
 */
#include "policies/chooser_folder.h"

std::string FirstChooserFolder(const ChooserFolderFacts& facts)
{
    if (!facts.lastChosen.empty() && facts.lastChosenExists)
        return facts.lastChosen;
    if (!facts.documents.empty() && facts.documentsExists)
        return facts.documents;
    // Returned unchecked, so possibly empty.
    return facts.home;
}
