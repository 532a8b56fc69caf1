// How much room the file system under a folder has left for this user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Bytes an unprivileged writer can still use there; nullopt when the folder cannot be asked.
std::optional<uint64_t> FreeDiskBytes(const std::string& folder);
