#include "policies/download_naming.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace {

// Any thread: makes the last-resort names of this process distinct.
std::atomic<std::uint64_t> gFallbackCounter{0};

// Longer tails after the last dot are not treated as an extension worth keeping whole.
constexpr std::size_t kMaxKeptExtensionBytes = 32;
// Last-resort candidates tried before one is returned unchecked.
constexpr int kMaxFallbackNames = 100;

bool IsBlankOrDot(char c)
{
    return c == ' ' || c == '\t' || c == '.';
}

bool IsUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

void TrimTrailingBlanksAndDots(std::string& s)
{
    while (!s.empty() && IsBlankOrDot(s.back()))
        s.pop_back();
}

struct NameParts {
    std::string stem;
    std::string ext; // with its dot, or empty
};

NameParts SplitName(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size() ||
        name.size() - dot > kMaxKeptExtensionBytes)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// stem + suffix + ext within the byte limit; the stem gives way, cut between UTF-8 sequences.
std::string FitName(std::string stem, const std::string& suffix, const std::string& ext)
{
    const std::size_t fixed = suffix.size() + ext.size();
    if (stem.size() + fixed > kMaxDownloadNameBytes) {
        std::size_t cut = kMaxDownloadNameBytes - fixed;
        while (cut > 0 && IsUtf8Continuation(stem[cut]))
            --cut;
        stem.resize(cut);
        TrimTrailingBlanksAndDots(stem);
        if (stem.empty())
            stem = kDefaultDownloadName;
    }
    return stem + suffix + ext;
}

std::string FallbackToken()
{
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    return std::to_string(nanos) + "-" + std::to_string(++gFallbackCounter);
}

} // namespace

std::string DownloadFolderOf(const std::string& exePath)
{
    const std::size_t slash = exePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : exePath.substr(0, slash + 1);
    return folder + "download";
}

std::string SafeDownloadName(const std::string& suggestedName)
{
    const std::size_t sep = suggestedName.find_last_of("/\\");
    const std::string last = sep == std::string::npos ? suggestedName : suggestedName.substr(sep + 1);

    std::string name;
    name.reserve(last.size());
    for (char c : last) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F)
            name.push_back(c);
    }

    // Leading dots would hide the file or, as "..", step out of the folder.
    std::size_t start = 0;
    bool hadLeadingDot = false;
    while (start < name.size() && IsBlankOrDot(name[start])) {
        hadLeadingDot = hadLeadingDot || name[start] == '.';
        ++start;
    }
    name.erase(0, start);
    TrimTrailingBlanksAndDots(name);

    if (name.empty())
        return kDefaultDownloadName;
    if (hadLeadingDot && name.find('.') == std::string::npos)
        name = std::string(kDefaultDownloadName) + "." + name;

    NameParts parts = SplitName(name);
    return FitName(parts.stem, {}, parts.ext);
}

std::string DownloadTargetPath(const std::string& folder, const std::string& safeName,
                               const std::function<bool(const std::string&)>& exists)
{
    const std::string prefix = folder + "/";
    const std::string first = prefix + safeName;
    if (!exists || !exists(first))
        return first;

    const NameParts parts = SplitName(safeName);
    for (int n = 1; n <= kMaxNumberedDownloadNames; ++n) {
        const std::string candidate = prefix + FitName(parts.stem, " (" + std::to_string(n) + ")", parts.ext);
        if (!exists(candidate))
            return candidate;
    }
    std::string candidate;
    for (int i = 0; i < kMaxFallbackNames; ++i) {
        candidate = prefix + FitName(parts.stem, " (" + FallbackToken() + ")", parts.ext);
        if (!exists(candidate))
            break;
    }
    return candidate;
}
