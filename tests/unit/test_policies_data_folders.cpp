// Where the profile, the cache and the downloads go: beside the executable of a portable copy (a
// writable folder without the package's marker), else in the user's XDG folders.
#include "policies/data_folders.h"

#include <gtest/gtest.h>

namespace {
// The facts are filled by position: executable folder, whether it is writable, HOME, the XDG data
// and cache variables, the answer for the download folder, and last the package's marker. Rows
// that leave the last one out run without the marker.
struct Case {
    const char* name;
    DataFolderFacts facts;
    DataFolders expected;
};

// The first row and the root row both have a writable folder; the marker alone sends the second to
// the user's folders. A trailing slash must not matter: "/x/data/" joins to "/x/data/quelmarsaas",
// and the answer "/home/u/" still equals the HOME "/home/u", so Downloads is used.
const Case kCases[] = {
    { "portable copy keeps everything beside the executable",
      { "/home/u/client/", true, "/home/u", "/home/u/data", "/home/u/cache", "/home/u/Dl" },
      { "/home/u/client/User Data", "/home/u/client/cache", "/home/u/client/download", false } },
    { "installed: XDG variables as set, download folder as xdg-user-dir answers",
      { "/opt/quelmarsaas/", false, "/home/u", "/x/data/", "/x/cache", "/home/u/Téléchargements" },
      { "/x/data/quelmarsaas", "/x/cache/quelmarsaas", "/home/u/Téléchargements/Quelmarsaas", true } },
    { "installed: unset variables take the XDG defaults under HOME",
      { "/opt/quelmarsaas/", false, "/home/u/", "", "", "" },
      { "/home/u/.local/share/quelmarsaas", "/home/u/.cache/quelmarsaas", "/home/u/Downloads/Quelmarsaas", true } },
    { "installed: relative variables are ignored, as the XDG rules say",
      { "/opt/quelmarsaas/", false, "/home/u", "data", "./cache", "Downloads" },
      { "/home/u/.local/share/quelmarsaas", "/home/u/.cache/quelmarsaas", "/home/u/Downloads/Quelmarsaas", true } },
    { "installed: xdg-user-dir's answer of HOME means no download folder is set",
      { "/opt/quelmarsaas/", false, "/home/u", "", "", "/home/u/" },
      { "/home/u/.local/share/quelmarsaas", "/home/u/.cache/quelmarsaas", "/home/u/Downloads/Quelmarsaas", true } },
    { "installed by the package and run by root, who may write its folder: still the user's folders",
      { "/opt/quelmarsaas/", true, "/root", "", "", "", true },
      { "/root/.local/share/quelmarsaas", "/root/.cache/quelmarsaas", "/root/Downloads/Quelmarsaas", true } },
    { "installed by the package, not writable: the user's folders",
      { "/opt/quelmarsaas/", false, "/home/u", "", "", "/home/u/Dl", true },
      { "/home/u/.local/share/quelmarsaas", "/home/u/.cache/quelmarsaas", "/home/u/Dl/Quelmarsaas", true } },
};
} // namespace

// Takes each row through ChooseDataFolders, which gets its surroundings as facts, so the test
// touches neither the environment nor the disk.
TEST(DataFolders, FollowTheExecutableFoldersRightsAndTheUsersFolders)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const DataFolders folders = ChooseDataFolders(c.facts);
        // Each field has its own non-fatal check, so one run reports every folder a row gets
        // wrong.
        EXPECT_EQ(folders.userData, c.expected.userData);
        EXPECT_EQ(folders.cache, c.expected.cache);
        EXPECT_EQ(folders.download, c.expected.download);
        // False only for the portable row.
        EXPECT_EQ(folders.perUser, c.expected.perUser);
    }
}
