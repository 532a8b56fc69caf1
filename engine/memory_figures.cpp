/*
 * Reads memory figures from the text files under a proc directory, whose path is a parameter so
 * that another directory can stand in for it. System figures are parsed from meminfo. The process
 * figure takes one pass over the directory to map parents to children, then walks down from the
 * root process and adds up resident sizes. A file that cannot be read becomes an empty string,
 * which the parsers turn into 0 or, for a parent, -1.
 */
#include "engine/memory_figures.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace memory_figures {

namespace {
std::string readFile(const std::string& path)
{
    // A process can end between being listed and being read; the open then fails and the result is
    // empty. The stream is read to its end because proc files report a size of 0.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Value in kB of one "Name:   1234 kB" line, 0 when absent.
uint64_t meminfoKb(const std::string& meminfo, const std::string& name)
{
    // The leading newline ties the name to the start of a line, so "Cached" would not match inside
    // "SwapCached". Putting one before the text as well lets the first line match.
    const std::string key = "\n" + name + ":";
    const std::string text = "\n" + meminfo;
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return 0;
    return std::strtoull(text.c_str() + at + key.size(), nullptr, 10);
}

// Parent pid from /proc/<pid>/stat; the command name in parentheses may itself hold blanks.
int parentOf(const std::string& stat)
{
    // Searching from the right copes with a name that holds a parenthesis: "42 (a) b) S 7" leaves
    // " S 7", so the parent is 7.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    int ppid = -1;
    rest >> state >> ppid;
    return ppid;
}

// Resident pages from /proc/<pid>/statm (second field).
uint64_t residentBytes(const std::string& statm)
{
    std::istringstream fields(statm);
    uint64_t size = 0;
    uint64_t resident = 0;
    if (!(fields >> size >> resident))
        return 0;
    // The field counts pages: 1200 pages of 4096 bytes are 4915200 bytes.
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}
} // namespace

SystemMemory ParseMeminfo(const std::string& meminfo)
{
    SystemMemory figures;
    figures.totalBytes = meminfoKb(meminfo, "MemTotal") * 1024;
    figures.availableBytes = meminfoKb(meminfo, "MemAvailable") * 1024;
    // The test prevents a division by zero and an unsigned wrap in the subtraction. With 16 GB in
    // total and 4 GB available the load is 75; fractions are cut off.
    if (figures.totalBytes > 0 && figures.availableBytes <= figures.totalBytes) {
        const uint64_t used = figures.totalBytes - figures.availableBytes;
        figures.loadPercent = static_cast<uint32_t>(used * 100 / figures.totalBytes);
    }
    return figures;
}

SystemMemory ReadSystemMemory(const std::string& procRoot)
{
    return ParseMeminfo(readFile(procRoot + "/meminfo"));
}

uint64_t ProcessTreeResidentBytes(const std::string& procRoot, int root)
{
    if (root == 0)
        root = static_cast<int>(getpid());
    // Proc lists processes flat, each naming only its parent, so the links are turned round here
    // before the walk.
    std::map<int, std::vector<int>> children;
    if (DIR* dir = opendir(procRoot.c_str())) {
        while (dirent* entry = readdir(dir)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            // Skips entries that are not wholly a number, such as "self" or "meminfo".
            if (pid <= 0 || *end != '\0')
                continue;
            const int ppid = parentOf(readFile(procRoot + "/" + entry->d_name + "/stat"));
            if (ppid > 0)
                children[ppid].push_back(static_cast<int>(pid));
        }
        closedir(dir);
    }
    uint64_t total = 0;
    // The list grows while it is walked, and growing may move its storage, hence an index and a
    // copied pid rather than iterators.
    std::vector<int> pending { root };
    // Bounded by the number of processes seen: each pid is reached once through its parent.
    for (size_t i = 0; i < pending.size(); ++i) {
        const int pid = pending[i];
        total += residentBytes(readFile(procRoot + "/" + std::to_string(pid) + "/statm"));
        const auto found = children.find(pid);
        if (found != children.end())
            pending.insert(pending.end(), found->second.begin(), found->second.end());
    }
    // Pages shared between processes are counted in each of them, so the sum can exceed the memory
    // really in use.
    return total;
}

} // namespace memory_figures
