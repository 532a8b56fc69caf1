// Whether a finished download may be handed to the desktop's associated program. Programs,
// scripts, launchers and installers are never started on the page's say-so.
#pragma once

#include <string>
#include <vector>

struct FileFacts {
    std::string fileName;
    std::string mimeType;
    std::vector<std::string> mimeAncestors;
    bool executableBit = false;
};

// True when the MIME type or any ancestor names something runnable, the file is marked
// executable, or its last extension is one that desktops run (checked whatever the MIME type
// says, ignoring case).
bool IsDangerousToOpen(const FileFacts& facts);
