#include "site/ini_reader.h"

#include "site/ascii.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace {

constexpr std::size_t kMaxValueLength = kMaxIniValueBytes;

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

bool IsUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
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
                const bool matches = EqualsIgnoringAsciiCase(Trim(line.substr(1, close - 1)), section);
                inSection = matches && !sectionSeen;
                sectionSeen = sectionSeen || matches;
                continue;
            }
        }
        if (!inSection)
            continue;
        const std::size_t eq = line.find('=');
        const std::string_view name = Trim(line.substr(0, eq));
        if (!EqualsIgnoringAsciiCase(name, key))
            continue;
        // A key without '=' has no value: the caller gets the default.
        if (eq == std::string_view::npos)
            return {};
        return Unquote(Trim(line.substr(eq + 1)));
    }
    return {};
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-16 code units to UTF-8. A surrogate without its partner becomes U+FFFD and a trailing odd
// byte is dropped: a damaged file still yields whatever it holds intact.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    const auto unitAt = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    };
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    for (std::size_t u = 0; u < units; ++u) {
        const char16_t unit = unitAt(2 * u);
        if (unit >= 0xD800 && unit <= 0xDBFF && u + 1 < units) {
            const char16_t next = unitAt(2 * (u + 1));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(next) - 0xDC00));
                ++u;
                continue;
            }
        }
        AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? char32_t(0xFFFD) : char32_t(unit));
    }
    return out;
}

// The file's text in the 8-bit encoding the reader works in, by its byte-order mark.
std::string TextOf(const std::string& fileBytes)
{
    const std::string_view bytes = fileBytes;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return Utf16ToUtf8(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return Utf16ToUtf8(bytes.substr(2), true);
    return fileBytes;
}

} // namespace

std::string IniValueInText(const std::string& fileBytes, const std::string& section, const std::string& key, bool* cut)
{
    if (cut)
        *cut = false;
    std::string value = ValueIn(TextOf(fileBytes), section, key);
    // The value comes back through a C string, so an embedded NUL ends it.
    const std::size_t nul = value.find('\0');
    if (nul != std::string::npos)
        value.resize(nul);
    if (value.size() > kMaxValueLength) {
        // The cut falls before a character, not inside one: the value goes on as UTF-8 text.
        std::size_t end = kMaxValueLength;
        for (int back = 0; back < 3 && end > 0 && IsUtf8Continuation(value[end]); ++back)
            --end;
        value.resize(end);
        if (cut)
            *cut = true;
    }
    return value;
}

std::string ReadIniValue(const std::string& fileName, const std::string& section, const std::string& key, bool* cut)
{
    if (cut)
        *cut = false;
    try {
        if (fileName.empty())
            return {};
        // Opened without waiting (a FIFO put in its place would block) and then asked what it
        // is, so the file read is the file looked at.
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return {};
        std::string bytes;
        struct stat st {};
        // A folder (or device) of that name is no profile, and neither is anything too large.
        bool isConfigFile = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= off_t(kMaxIniFileBytes);
        // The size may be wrong (a file of the kernel's) or change while it is read: the read
        // stops one byte past the limit either way.
        while (isConfigFile) {
            char buffer[16384];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            bytes.append(buffer, std::size_t(got));
            isConfigFile = bytes.size() <= kMaxIniFileBytes;
        }
        ::close(fd);
        return isConfigFile ? IniValueInText(bytes, section, key, cut) : std::string();
    } catch (...) {
        return {};
    }
}
