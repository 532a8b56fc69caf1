// A fresh folder for one test.
#pragma once

#include <string>

namespace e2e {

// Owned by the test's thread.
class TempDir {
public:
    TempDir();
    ~TempDir(); // removes the folder, unless keep() was called
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    // Creates the sub-folder (and its parents); returns its path.
    std::string makeDir(const std::string& name, unsigned mode = 0755) const;
    void keep() { m_keep = true; }

private:
    std::string m_path;
    bool m_keep = false;
};

// Small file helpers for tests.
bool WriteFile(const std::string& path, const std::string& content, unsigned mode = 0644);
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);

} // namespace e2e
