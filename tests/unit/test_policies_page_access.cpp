// What pages may do beyond the engine's defaults: write the clipboard (service pages only), and
// where their file chooser opens.
#include "policies/chooser_folder.h"
#include "policies/clipboard_access.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipboardAccess, OnlyServicePagesWrite)
{
    const struct {
        const char* name;
        PermissionOrigin origin;
        bool writes;
    } cases[] = {
        { "service page on https", { "https", "api.quelmarsaas.example" }, true },
        { "service page on http", { "http", "file3.quelmarsaas.example" }, true },
        { "host names compare without case", { "https", "API.Quelmarsaas.Example" }, true },
        { "another site", { "https", "files.other.example" }, false },
        { "service name as a prefix", { "https", "api.quelmarsaas.example.evil.example" }, false },
        { "sub-domain of a service host", { "https", "x.api.quelmarsaas.example" }, false },
        { "the client's own page", { "data", "" }, false },
        { "a local file", { "file", "" }, false },
        { "no address yet", { "", "" }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PageMayWriteClipboard(c.origin), c.writes);
    }
}

TEST(ChooserFolder, DocumentsThenHomeThenTheFolderLastChosen)
{
    const struct {
        const char* name;
        ChooserFolderFacts facts;
        const char* expected;
    } cases[] = {
        { "first time: documents", { "", false, "/home/u/文档", true, "/home/u" }, "/home/u/文档" },
        { "no documents folder: home", { "", false, "/home/u/Documents", false, "/home/u" }, "/home/u" },
        { "no documents named: home", { "", false, "", false, "/home/u" }, "/home/u" },
        { "after a choice: that folder", { "/media/usb/invoices", true, "/home/u/文档", true, "/home/u" },
          "/media/usb/invoices" },
        { "the folder chosen is gone", { "/media/usb/invoices", false, "/home/u/文档", true, "/home/u" }, "/home/u/文档" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstChooserFolder(c.facts), c.expected);
    }
}

} // namespace
