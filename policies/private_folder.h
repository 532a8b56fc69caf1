// The client's own folders (the profile and the cache) hold the user's history, cookies and
// cached pages: no other user of the machine may look into them.
#pragma once

#include <string>

// Makes the folder, and any of its parents that are missing, readable by their owner alone
// (0700). A folder of this user that is already there is narrowed to 0700 as well: an earlier
// version made it open to everyone, and nothing in it was ever usable by another user (the
// engine's files are its owner's to write). Parents already there, and folders of other users,
// keep their modes. True when the folder is there afterwards.
bool MakePrivateFolder(const std::string& path);
