// The partial files ("<target>.download") this client's engine is writing, listed in the profile
// while they are written. A start after a hard stop removes the ones its own list names, and
// nothing else: a file the user or another client (sharing the download folder) has there under
// a name of that form stays.
#pragma once

#include <mutex>
#include <string_view>
#include <string>
#include <vector>

// The list's name in the profile.
inline constexpr std::string_view kPartialDownloadListName = "partial-downloads";

// Engine UI thread adds and removes; the main thread reads it at start. Guarded.
class PartialDownloadRecord {
public:
    // listPath: the list's file in the profile.
    explicit PartialDownloadRecord(std::string listPath);

    // A partial file the engine is about to write, and one it is done with (the download
    // finished, was cancelled or stopped by a fault).
    void Add(const std::string& partialPath);
    void Remove(const std::string& partialPath);

    // At start, before any download: removes each listed path that is still a plain file of the
    // partial form, and empties the list. Returns the paths removed.
    std::vector<std::string> RemoveLeftovers();

private:
    void save(); // holding m_lock

    const std::string m_listPath;
    std::mutex m_lock;
    std::vector<std::string> m_paths; // in the order they came
};
