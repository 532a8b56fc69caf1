// Moving a finished file to its place without ever writing over a file already there: a name
// that is free when it is chosen may be taken by the time the file comes.
#pragma once

#include <string>

struct FileMove {
    bool moved = false;
    int error = 0; // errno when not moved: EEXIST when `to` is taken, EXDEV never (copied then)
};

// Renames `from` to `to` where both lie on one file system; across file systems the content is
// copied into a file made new at `to` (with `from`'s permission bits) and `from` removed once the
// copy is whole. A failed copy leaves nothing at `to` and `from` as it was. Blocks for as long as
// the copy takes.
FileMove MoveFileWithoutReplacing(const std::string& from, const std::string& to);
