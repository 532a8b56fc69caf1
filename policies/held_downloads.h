// Downloads of a page outside the service that wait behind the question "<host> 想要下载多个文件".
// Each goes on at once, written into a folder of the client's own in the profile where the user
// does not see it: what the page asked for (the answer to a POST, a link that works once, the
// page's own blob: content) is fetched once, by the request the page made. Let go, the finished
// file takes its place in the download folder; refused, it is cancelled and its files go.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The folder's name in the profile.
inline constexpr std::string_view kHeldDownloadFolderName = "held-downloads";

enum class HeldTurn {
    Waiting, // the user has not answered
    LetGo,
    Refused,
};

struct HeldDownload {
    std::string name; // its name in the download folder, before the folder's files are seen
    std::string place; // where the engine writes it
    HeldTurn turn = HeldTurn::Waiting;
    std::string target; // its path in the download folder, once it has one
};

// The engine UI thread holds downloads and follows their updates, the main thread answers;
// guarded. Owned by the shell's downloads, for the run.
class HeldDownloads {
public:
    // folder: the client's own, in the profile.
    explicit HeldDownloads(std::string folder);

    const std::string& Folder() const { return m_folder; }
    // At start, before any download: what the folder holds is an earlier run's that nobody let go.
    // At the end: what still waits was never let go.
    void RemoveLeftovers();

    // A new held download, under the name it would have had; where the engine is to write it,
    // or empty when the folder cannot be made.
    std::string Hold(uint32_t id, const std::string& name);
    std::optional<HeldDownload> Find(uint32_t id) const;
    // A path in the folder: one the engine writes a held download to, held still or done with.
    bool IsPlace(const std::string& path) const;
    // The answer (refused also when a let-go one cannot be placed). A refused one's files go at
    // once, and again once the engine has ended it.
    void LetGo(uint32_t id);
    void Refuse(uint32_t id);
    void SetTarget(uint32_t id, const std::string& target);
    // Its files in the folder (the finished file, the engine's partial one) go.
    void RemoveFiles(uint32_t id);
    // Done with: it has its place in the download folder, or has ended otherwise.
    void Forget(uint32_t id);

private:
    void removeFiles(const HeldDownload& download); // holding m_lock

    const std::string m_folder;
    mutable std::mutex m_lock;
    std::map<uint32_t, HeldDownload> m_downloads; // by the engine's download id
};
