// What the desktop would make of a saved file, gathered for IsDangerousToOpen.
#pragma once

#include "policies/open_rating.h"

#include <string>

// MIME type by name and content with all its ancestors, the type the content alone gives, and
// whether any executable bit is set. Content that starts like a program adds the program's type
// whatever the database made of it. The content is read only from a regular file; a missing file
// (or a pipe or device) gives the facts its name alone yields.
FileFacts GatherFileFacts(const std::string& path);
