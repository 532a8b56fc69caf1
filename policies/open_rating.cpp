#include "policies/open_rating.h"

#include "site/ascii.h"

#include <string_view>

namespace {

// MIME types (and their common aliases) of things that run when opened.
constexpr std::string_view kDangerousMimeTypes[] = {
    "application/x-executable", // ELF program
    "application/x-pie-executable", // position-independent ELF program
    "application/x-sharedlib", // ELF shared library
    "application/x-shellscript", // shell script
    "application/x-sh", // shell script, older alias
    "text/x-sh", // shell script, text alias
    "application/x-csh", // C shell script
    "application/x-perl", // Perl script
    "text/x-perl", // Perl script, text alias
    "application/x-ruby", // Ruby script
    "text/x-ruby", // Ruby script, text alias
    "application/x-php", // PHP script
    "text/x-php", // PHP script, text alias
    "application/x-tcl", // Tcl script
    "text/tcl", // Tcl script, the database's name
    "text/x-tcl", // Tcl script, text alias
    "application/x-awk", // AWK script
    "text/x-lua", // Lua script
    "application/x-java", // Java class, run by the Java launcher
    "application/java", // Java class, alias
    "application/x-java-class", // Java class, alias
    "application/java-byte-code", // Java class, alias
    "application/java-vm", // Java class, alias
    "application/x-java-vm", // Java class, alias
    "application/x-jar", // Java program, alias
    "application/x-iso9660-appimage", // AppImage program, first format
    "application/javascript", // JavaScript, which some desktops hand to an interpreter
    "application/x-javascript", // JavaScript, older alias
    "text/javascript", // JavaScript, text alias
    "application/x-desktop", // desktop entry: runs its Exec= line
    "application/x-ms-dos-executable", // Windows program
    "application/x-msdownload", // Windows program or library
    "application/x-dosexec", // Windows program, libmagic name
    "application/x-ms-ne-executable", // 16-bit Windows program
    "application/vnd.microsoft.portable-executable", // Windows PE program
    "application/x-msdos-program", // DOS program or batch file
    "application/x-bat", // Windows batch file
    "application/x-msi", // Windows installer
    "application/x-ms-installer", // Windows installer, alias
    "application/x-ms-shortcut", // Windows shortcut to a program
    "application/x-ms-application", // ClickOnce deployment
    "application/hta", // HTML application
    "text/vbscript", // VBScript
    "application/x-powershell", // PowerShell script
    "application/x-deb", // Debian package
    "application/vnd.debian.binary-package", // Debian package, registered name
    "application/x-rpm", // RPM package
    "application/x-redhat-package-manager", // RPM package, alias
    "application/x-java-archive", // Java program
    "application/java-archive", // Java program, registered name
    "application/x-java-jnlp-file", // Java Web Start launcher
    "application/x-appimage", // AppImage program
    "application/vnd.appimage", // AppImage program, registered name
    "application/vnd.flatpak", // Flatpak bundle
    "application/vnd.flatpak.ref", // Flatpak install reference
    "application/vnd.flatpak.repo", // Flatpak repository reference
    "application/vnd.snap", // Snap package
    "application/x-executable-script", // script marked runnable
};

// Families of MIME types matched by prefix.
constexpr std::string_view kDangerousMimePrefixes[] = {
    "application/x-python", // Python scripts, byte code and zip applications
    "text/x-python", // Python scripts, text aliases (python3 ...)
};

// A type whose name says it is a script is one (text/x-*script*, application/*script*: shell,
// Java, Visual Basic, Coffee, GD scripts and the ones the database adds later), except the page
// description languages that carry the word: those are documents a viewer shows.
constexpr std::string_view kScriptWord = "script";
constexpr std::string_view kNotScriptWords[] = {
    "postscript", // PostScript and its compressed forms
};

// Last extensions that desktops (or Wine) run, whatever the content claims to be.
constexpr std::string_view kDangerousExtensions[] = {
    "exe", // Windows program
    "com", // DOS program
    "bat", // batch file
    "cmd", // batch file
    "scr", // screen saver program
    "pif", // program information file
    "msi", // Windows installer
    "msp", // Windows installer patch
    "mst", // Windows installer transform
    "vbs", // VBScript
    "vbe", // encoded VBScript
    "js", // JScript under Windows Script Host
    "jse", // encoded JScript
    "wsf", // Windows Script File
    "wsh", // Windows Script Host settings
    "wsc", // Windows Script Component
    "ps1", // PowerShell script
    "psm1", // PowerShell module
    "lnk", // Windows shortcut
    "reg", // registry import
    "cpl", // control panel item
    "hta", // HTML application
    "msc", // management console
    "dll", // Windows library
    "application", // ClickOnce deployment
    "gadget", // desktop gadget
    "inf", // setup information
    "scf", // shell command file
    "jar", // Java program
    "jnlp", // Java Web Start launcher
    "desktop", // desktop entry
    "sh", // shell script
    "bash", // bash script
    "zsh", // zsh script
    "csh", // C shell script
    "ksh", // Korn shell script
    "run", // self-extracting installer
    "bin", // raw program or self-extracting installer
    "appimage", // AppImage program
    "flatpak", // Flatpak bundle
    "flatpakref", // Flatpak install reference
    "snap", // Snap package
    "deb", // Debian package
    "rpm", // RPM package
    "py", // Python script
    "pyw", // Python script without console
    "pyc", // Python byte code
    "pyo", // Python byte code, optimised
    "pyz", // Python zip application
    "pyzw", // Python zip application without console
    "class", // Java class
    "tcl", // Tcl script
    "tk", // Tcl/Tk script
    "pl", // Perl script
    "rb", // Ruby script
    "php", // PHP script
    "so", // shared library
};

bool ContainsNoCase(std::string_view text, std::string_view word)
{
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (EqualsIgnoringAsciiCase(text.substr(i, word.size()), word))
            return true;
    }
    return false;
}

// The subtype (after the '/') says "script", and no word for a document holds that "script".
bool NamesAScript(std::string_view mime)
{
    const std::size_t slash = mime.find('/');
    if (slash == std::string_view::npos)
        return false;
    const std::string_view subtype = mime.substr(slash + 1);
    if (!ContainsNoCase(subtype, kScriptWord))
        return false;
    for (std::string_view document : kNotScriptWords) {
        if (ContainsNoCase(subtype, document))
            return false;
    }
    return true;
}

bool IsDangerousMime(std::string_view mime)
{
    // Parameters such as "; charset=utf-8" do not change what the file is.
    const std::size_t semicolon = mime.find(';');
    if (semicolon != std::string_view::npos)
        mime = mime.substr(0, semicolon);
    while (!mime.empty() && (mime.back() == ' ' || mime.back() == '\t'))
        mime.remove_suffix(1);
    for (std::string_view known : kDangerousMimeTypes) {
        if (EqualsIgnoringAsciiCase(mime, known))
            return true;
    }
    for (std::string_view prefix : kDangerousMimePrefixes) {
        if (mime.size() >= prefix.size() && EqualsIgnoringAsciiCase(mime.substr(0, prefix.size()), prefix))
            return true;
    }
    return NamesAScript(mime);
}

bool HasDangerousExtension(std::string_view name)
{
    // Windows ignores trailing dots and blanks, so "setup.exe. " still runs as a program there.
    while (!name.empty() && (name.back() == '.' || name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view ext = name.substr(dot + 1);
    for (std::string_view known : kDangerousExtensions) {
        if (EqualsIgnoringAsciiCase(ext, known))
            return true;
    }
    return false;
}

} // namespace

bool IsDangerousToOpen(const FileFacts& facts)
{
    if (facts.executableBit || IsDangerousMime(facts.mimeType) || HasDangerousExtension(facts.fileName))
        return true;
    for (const std::string& ancestor : facts.mimeAncestors) {
        if (IsDangerousMime(ancestor))
            return true;
    }
    return false;
}
