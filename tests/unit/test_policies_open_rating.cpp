/*
 * Checks the rating that decides whether a downloaded file is too risky to open. A file is judged
 * by its name, its MIME type, the types above that one and its executable bit, and one bad sign
 * among them is enough. The table therefore holds rows where a single sign is bad and the others
 * look harmless, next to documents that resemble programs and must still be allowed.
 */
#include "policies/open_rating.h"

#include <gtest/gtest.h>

namespace {

// A row gives the facts and the expected rating; nothing is read from disk, so the files need not
// exist.
struct RatingCase {
    const char* name;
    // In order: the file name, its MIME type, the parent types of that type, and whether the file
    // is marked executable.
    FileFacts facts;
    bool dangerous;
};

// Neither side can excuse the other: notes.txt is refused when its content is a shell script, and
// run.bat is refused although its content is plain text.
TEST(OpenRating, ProgramsScriptsAndInstallersAreNotOpened)
{
    // Names are judged by the last extension, without case and after trailing dots and blanks are
    // cut: "invoice.pdf.js" counts as js and "setup.exe. " as exe, while "exe-report.pdf" is a
    // pdf. Types lose case and parameters, so "Application/X-ShellScript; charset=utf-8" still
    // matches. A parent can condemn an unknown type, but application/zip as a parent does not,
    // since docx has it too. Names ending in "script" count as scripts, as text/x-vendorscript
    // does, with PostScript as the exception.
    const RatingCase cases[] = {
        // Documents.
        {"pdf", {"invoice.pdf", "application/pdf", {}, false}, false},
        {"docx", {"offer.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                  {"application/zip"}, false}, false},
        {"xlsx", {"stock.XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", {}, false}, false},
        {"png", {"logo.png", "image/png", {}, false}, false},
        {"text", {"notes.txt", "text/plain", {}, false}, false},
        {"csv", {"export.csv", "text/csv", {"text/plain"}, false}, false},
        {"zip of documents", {"scans.zip", "application/zip", {}, false}, false},
        {"no extension", {"README", "text/plain", {}, false}, false},
        {"extension only as a word", {"exe-report.pdf", "application/pdf", {}, false}, false},
        // By MIME type.
        {"ELF program", {"tool", "application/x-executable", {}, false}, true},
        {"PIE program", {"tool", "application/x-pie-executable", {"application/x-executable"}, false}, true},
        {"shared library", {"libx.so.1", "application/x-sharedlib", {}, false}, true},
        {"shell script by content", {"notes.txt", "application/x-shellscript", {"text/plain"}, false}, true},
        {"python 3 script", {"tool", "text/x-python3", {"text/plain"}, false}, true},
        {"desktop entry", {"launch", "application/x-desktop", {"text/plain"}, false}, true},
        {"Windows program", {"setup", "application/x-ms-dos-executable", {}, false}, true},
        {"Debian package", {"pkg", "application/vnd.debian.binary-package", {}, false}, true},
        {"Java program", {"app", "application/x-java-archive", {"application/zip"}, false}, true},
        {"MIME case and parameters ignored", {"x", "Application/X-ShellScript; charset=utf-8", {}, false}, true},
        {"unknown type under a program type", {"x", "application/x-vendor-thing", {"application/x-executable"}, false},
         true},
        // By extension, whatever the content.
        {"exe as plain bytes", {"Setup.EXE", "application/octet-stream", {}, false}, true},
        {"batch file as text", {"run.bat", "text/plain", {}, false}, true},
        {"JScript", {"invoice.pdf.js", "application/octet-stream", {}, false}, true},
        {"shortcut", {"Docs.lnk", "", {}, false}, true},
        {"desktop entry by name", {"open.desktop", "text/plain", {}, false}, true},
        {"AppImage", {"Tool-x86_64.AppImage", "application/octet-stream", {}, false}, true},
        {"trailing dot and blank", {"setup.exe. ", "application/octet-stream", {}, false}, true},
        // Script and program types the database names but does not file under programs.
        {"Tcl script", {"build.tcl", "text/tcl", {"text/plain"}, false}, true},
        {"Tcl script without its extension", {"notes", "text/tcl", {"text/plain"}, false}, true},
        {"Java class", {"Main.class", "application/x-java", {}, false}, true},
        {"Java class under another name", {"data", "application/x-java-vm", {}, false}, true},
        {"Python zip application", {"tool.pyz", "application/zip", {}, false}, true},
        {"Lua script", {"x", "text/x-lua", {"text/plain"}, false}, true},
        {"AWK script", {"x", "application/x-awk", {"text/plain"}, false}, true},
        {"any type named a script", {"x", "text/x-vendorscript", {"text/plain"}, false}, true},
        {"subclass of a script type", {"x", "text/x-vendor", {"text/x-somescript", "text/plain"}, false}, true},
        {"VB script", {"x", "text/vbscript", {}, false}, true},
        {"CoffeeScript", {"x", "application/vnd.coffeescript", {}, false}, true},
        {"PostScript is a document", {"a.ps", "application/postscript", {"text/plain"}, false}, false},
        {"compressed PostScript is a document", {"a.ps.gz", "application/x-gzpostscript", {}, false}, false},
        // By the executable bit.
        {"marked executable", {"report.pdf", "application/pdf", {}, true}, true},
    };
    // The row's name is printed on failure, since the rating itself is only true or false.
    for (const RatingCase& c : cases)
        EXPECT_EQ(IsDangerousToOpen(c.facts), c.dangerous) << c.name;
}

} // namespace
