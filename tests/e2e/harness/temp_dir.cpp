/*
 * Gives a test its own scratch folder and a few plain file helpers. The constructor makes a
 * uniquely named folder and the destructor deletes the whole tree unless it is to be kept.
 */
#include "temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string. An
    // empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quelmarsaas-e2e-XXXXXX";
    if (char* made = ::mkdtemp(pattern.data()))
        m_path = made;
}

TempDir::~TempDir()
{
    if (!m_keep && !m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string TempDir::makeDir(const std::string& name, unsigned mode) const
{
    const std::string path = m_path + "/" + name;
    std::error_code ignored;
    // The umask can narrow the mode of a new folder, so chmod sets it exactly, on the last folder
    // of the path only.
    std::filesystem::create_directories(path, ignored);
    ::chmod(path.c_str(), mode);
    return path;
}

bool WriteFile(const std::string& path, const std::string& content, unsigned mode)
{
    {
        // The inner scope closes the stream, and so flushes it, before the mode changes.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << content;
    }
    return ::chmod(path.c_str(), mode) == 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool PathExists(const std::string& path)
{
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace e2e
