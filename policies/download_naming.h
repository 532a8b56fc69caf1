// Where a download is saved: always in the "download" folder beside the executable, under a
// name the page cannot use to reach anywhere else, never over an existing file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Linux allows at most this many bytes in one file name.
inline constexpr std::size_t kMaxDownloadNameBytes = 255;
// The engine writes a download as "<name>.download" and renames it when it is complete, so the
// name must leave room for this.
inline constexpr std::string_view kEngineTemporarySuffix = ".download";
// Name used when the page suggests nothing usable.
inline constexpr const char* kDefaultDownloadName = "DownloadedFile";
// Numbered names "name (1).ext" .. "name (N).ext" tried before falling back to a unique token.
inline constexpr int kMaxNumberedDownloadNames = 10000;

// Folder part of exePath (with its '/') followed by "download", no trailing separator.
std::string DownloadFolderOf(const std::string& exePath);

// The longest name a download may have in a folder whose file system allows nameMax bytes in a
// name (pathconf's _PC_NAME_MAX; 0 or less when unknown, taken as Linux's 255): the engine's
// temporary suffix must fit behind it.
std::size_t DownloadNameLimit(long nameMax);

// A single plain file name made from the page's suggestion: last component only ('/' and '\\'
// both separate); no control characters, no format characters (Unicode Cf: bidi controls,
// zero-width characters, soft hyphen) and no line or paragraph separators, which would make the
// name show as another; no leading dots or blanks, no trailing dots or blanks; at most maxBytes,
// cut between characters with the extension kept; never the engine's partial form: a last
// extension ".download" (any case) joins the stem as "_download". A name that was nothing but an extension
// (".pdf") becomes "DownloadedFile.pdf"; nothing usable ("", ".", "..") gives "DownloadedFile".
std::string SafeDownloadName(const std::string& suggestedName, std::size_t maxBytes = DownloadNameLimit(0));

// The name for a download a page made itself (a blob: or data: address), which the engine names
// after the address (the blob's token, or its own stand-in for data:) unless the page named it:
// a name the page gave (its `download` attribute) stays, else the page's title, else "下载";
// a made name, or a given one without an extension, gets the extension of the MIME type where
// it is a known one. Any other download keeps the engine's name. The result still goes through
// SafeDownloadName.
std::string PageMadeDownloadName(const std::string& url, const std::string& engineName, const std::string& mimeType,
                                 const std::string& pageTitle);

// folder + "/" + safeName, or the first of "stem (1).ext", "stem (2).ext", ... that `exists`
// says is free (ext is the last extension only: "archive.tar (1).gz"). When all numbered names
// are taken, "stem (T).ext" with T made of the clock and a process-wide counter, so two calls in
// this process never produce the same T; that candidate is checked with `exists` as well. The stem
// gives way so that every name stays within maxBytes.
std::string DownloadTargetPath(const std::string& folder, const std::string& safeName,
                               const std::function<bool(const std::string&)>& exists,
                               std::size_t maxBytes = DownloadNameLimit(0));
