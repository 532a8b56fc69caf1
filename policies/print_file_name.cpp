#include "policies/print_file_name.h"

#include "policies/download_naming.h"

#include <algorithm>
#include <cstring>

namespace {
// Refused in a name by FAT and NTFS (a memory stick, a Windows share), besides Linux's slash.
constexpr char kRefusedCharacters[] = "/\\:*?\"<>|";
constexpr const char* kExtension = ".pdf";

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && (blank(text[first]) || text[first] == '.'))
        ++first;
    while (last > first && (blank(text[last - 1]) || text[last - 1] == '.'))
        --last;
    return text.substr(first, last - first);
}

// The host of an address with a scheme; empty for one without (about:blank, data:).
std::string hostOf(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return std::string();
    const size_t start = scheme + 3;
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    std::string authority = url.substr(start, end - start);
    if (const size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[') // an IPv6 address keeps its colons
        return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

bool endsWithPdf(const std::string& name)
{
    if (name.size() < std::strlen(kExtension))
        return false;
    std::string end = name.substr(name.size() - std::strlen(kExtension));
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return end == kExtension;
}
} // namespace

std::string PrintFileName(const std::string& title, const std::string& url)
{
    std::string stem = trimmed(title);
    if (stem.empty())
        stem = trimmed(hostOf(url));
    for (char& c : stem) {
        if (std::strchr(kRefusedCharacters, c) != nullptr || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    }
    if (endsWithPdf(stem))
        stem.resize(stem.size() - std::strlen(kExtension));
    stem = trimmed(stem);
    if (stem.empty())
        return kDefaultPrintFileName;
    // Format characters, line separators and the length are the download names' rules too.
    const std::string name = SafeDownloadName(stem + kExtension, kMaxDownloadNameBytes);
    // Nothing left of the stem: the download rules' own stand-in is no name for a print.
    if (name == std::string(kDefaultDownloadName) + kExtension && stem != kDefaultDownloadName)
        return kDefaultPrintFileName;
    return name;
}

std::string PrintFileFolder(const PrintFolderFacts& facts)
{
    if (!facts.documents.empty() && facts.documentsWritable)
        return facts.documents;
    if (!facts.home.empty() && facts.homeWritable)
        return facts.home;
    return facts.temporary;
}
