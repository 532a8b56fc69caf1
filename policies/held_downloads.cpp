#include "policies/held_downloads.h"

#include "engine/partial_download.h"
#include "policies/private_folder.h"

#include <unistd.h>

#include <filesystem>

HeldDownloads::HeldDownloads(std::string folder) : m_folder(std::move(folder)) { }

void HeldDownloads::RemoveLeftovers()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
        if (entry.is_regular_file(error))
            ::unlink(entry.path().c_str());
    }
}

std::string HeldDownloads::Hold(uint32_t id, const std::string& name)
{
    // Private as the profile around it: another user of the machine sees no held content.
    if (!MakePrivateFolder(m_folder))
        return std::string();
    // Named by the engine's number, unique in the run; the folder held nothing of an earlier one.
    HeldDownload download;
    download.name = name;
    download.place = m_folder + "/" + std::to_string(id);
    std::lock_guard<std::mutex> lock(m_lock);
    m_downloads[id] = download;
    return download.place;
}

bool HeldDownloads::IsPlace(const std::string& path) const
{
    return path.size() > m_folder.size() + 1 && path.compare(0, m_folder.size(), m_folder) == 0
        && path[m_folder.size()] == '/';
}

std::optional<HeldDownload> HeldDownloads::Find(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_downloads.find(id);
    if (found == m_downloads.end())
        return std::nullopt;
    return found->second;
}

void HeldDownloads::LetGo(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_downloads.find(id);
    if (found != m_downloads.end() && found->second.turn == HeldTurn::Waiting)
        found->second.turn = HeldTurn::LetGo;
}

void HeldDownloads::Refuse(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_downloads.find(id);
    if (found == m_downloads.end())
        return;
    found->second.turn = HeldTurn::Refused;
    // What is written already goes now; what the engine writes until its cancel takes effect
    // goes with the update that ends the download.
    removeFiles(found->second);
}

void HeldDownloads::SetTarget(uint32_t id, const std::string& target)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_downloads.find(id);
    if (found != m_downloads.end())
        found->second.target = target;
}

void HeldDownloads::RemoveFiles(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_downloads.find(id);
    if (found != m_downloads.end())
        removeFiles(found->second);
}

void HeldDownloads::Forget(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_downloads.erase(id);
}

void HeldDownloads::removeFiles(const HeldDownload& download)
{
    ::unlink(download.place.c_str());
    ::unlink(PartialDownloadPath(download.place).c_str());
}
