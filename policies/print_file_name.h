// The file a printed document is offered as (the print dialog's print to file, the menu's Print
// to PDF): named after the document's title, else its address's host, as a plain file name that
// any file system takes, in a folder the user can write. Never a name the dialog itself refuses.
#pragma once

#include <string>

// Name used when the document has neither a title nor a host.
inline constexpr const char* kDefaultPrintFileName = "print.pdf";

// "<title>.pdf", else "<host>.pdf" (no scheme, user or port), else kDefaultPrintFileName. What a
// file name cannot hold (a slash, a backslash, the characters FAT and NTFS refuse, control and
// format characters) becomes '_'; blanks and dots at the ends go; a ".pdf" the title already ends
// in is not doubled; the name stays within Linux's 255 bytes, cut between characters.
std::string PrintFileName(const std::string& title, const std::string& url);

// Folders a printed file may go to, each with whether the user can write to it.
struct PrintFolderFacts {
    std::string documents; // the user's documents folder (XDG); empty when none is known
    bool documentsWritable = false;
    std::string home;
    bool homeWritable = false;
    std::string temporary; // the system's temporary folder, the last resort
};

// The user's documents, else their home, else the temporary folder: the first of them that is
// writable.
std::string PrintFileFolder(const PrintFolderFacts& facts);
