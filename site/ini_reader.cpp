#include "site/ini_reader.h"

#include <sys/stat.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

// The Windows reader fills a 2048-byte buffer, the last byte being the terminator.
constexpr std::size_t kMaxValueLength = 2047;

bool IsBlank(char c)
{
    // '\r' is here so CRLF files read like LF files.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters fold: 8-bit text in other code pages must not match by accident.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

bool IsRegularFile(const std::string& fileName)
{
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::string ValueIn(std::string_view text, std::string_view section, std::string_view key)
{
    bool inSection = false;
    bool sectionSeen = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;

        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.rfind(']');
            if (close != std::string_view::npos) {
                // Only the first section of that name is searched.
                if (inSection)
                    return {};
                const bool matches = EqualsNoCase(Trim(line.substr(1, close - 1)), section);
                inSection = matches && !sectionSeen;
                sectionSeen = sectionSeen || matches;
                continue;
            }
        }
        if (!inSection)
            continue;
        const std::size_t eq = line.find('=');
        const std::string_view name = Trim(line.substr(0, eq));
        if (!EqualsNoCase(name, key))
            continue;
        // A key without '=' has no value: the caller gets the default.
        if (eq == std::string_view::npos)
            return {};
        return Unquote(Trim(line.substr(eq + 1)));
    }
    return {};
}

} // namespace

std::string ReadIniValue(const std::string& fileName, const std::string& section, const std::string& key)
{
    try {
        // A folder (or device) of that name is no profile; do not even open it.
        if (fileName.empty() || !IsRegularFile(fileName))
            return {};
        std::ifstream in(fileName, std::ios::binary);
        if (!in)
            return {};
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string value = ValueIn(text, section, key);
        // The value comes back through a C string, so an embedded NUL ends it.
        const std::size_t nul = value.find('\0');
        if (nul != std::string::npos)
            value.resize(nul);
        if (value.size() > kMaxValueLength)
            value.resize(kMaxValueLength);
        return value;
    } catch (...) {
        return {};
    }
}
