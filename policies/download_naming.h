// Where a download is saved: always in the "download" folder beside the executable, under a
// name the page cannot use to reach anywhere else, never over an existing file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Linux allows at most this many bytes in one file name.
inline constexpr std::size_t kMaxDownloadNameBytes = 255;
// Name used when the page suggests nothing usable.
inline constexpr const char* kDefaultDownloadName = "DownloadedFile";
// Numbered names "name (1).ext" .. "name (N).ext" tried before falling back to a unique token.
inline constexpr int kMaxNumberedDownloadNames = 10000;

// Folder part of exePath (with its '/') followed by "download", no trailing separator.
std::string DownloadFolderOf(const std::string& exePath);

// A single plain file name made from the page's suggestion: last component only ('/' and '\\'
// both separate), no control characters, no leading dots or blanks, no trailing dots or blanks,
// at most 255 bytes with the extension kept and UTF-8 sequences never split. A name that was
// nothing but an extension (".pdf") becomes "DownloadedFile.pdf"; nothing usable gives
// "DownloadedFile".
std::string SafeDownloadName(const std::string& suggestedName);

// folder + "/" + safeName, or the first of "stem (1).ext", "stem (2).ext", ... that `exists`
// says is free (ext is the last extension only: "archive.tar (1).gz"). When all numbered names
// are taken, "stem (T).ext" with T made of the clock and a process-wide counter, so two calls in
// this process never produce the same T; that candidate is checked with `exists` as well.
std::string DownloadTargetPath(const std::string& folder, const std::string& safeName,
                               const std::function<bool(const std::string&)>& exists);
