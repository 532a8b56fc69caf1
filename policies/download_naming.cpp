#include "policies/download_naming.h"

#include "site/ascii.h"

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

// Characters a name never keeps, beside the C0 controls and DEL: the C1 controls, the line and
// paragraph separators, and every format character (Unicode general category Cf, as of Unicode
// 15), which a file manager shows as nothing or uses to reorder the name.
struct CodePointRange {
    char32_t first;
    char32_t last;
};
constexpr CodePointRange kDroppedCodePoints[] = {
    {0x0080, 0x009F}, // C1 controls
    {0x00AD, 0x00AD}, // soft hyphen
    {0x0600, 0x0605}, // Arabic number signs
    {0x061C, 0x061C}, // Arabic letter mark
    {0x06DD, 0x06DD}, // Arabic end of ayah
    {0x070F, 0x070F}, // Syriac abbreviation mark
    {0x0890, 0x0891}, // Arabic pound and piastre marks above
    {0x08E2, 0x08E2}, // Arabic disputed end of ayah
    {0x180E, 0x180E}, // Mongolian vowel separator
    {0x200B, 0x200F}, // zero-width space, non-joiner, joiner; left-to-right and right-to-left marks
    {0x2028, 0x2029}, // line and paragraph separators
    {0x202A, 0x202E}, // bidi embeddings and overrides
    {0x2060, 0x2064}, // word joiner, invisible operators
    {0x2066, 0x206F}, // bidi isolates, deprecated format characters
    {0xFEFF, 0xFEFF}, // zero-width no-break space (byte-order mark)
    {0xFFF9, 0xFFFB}, // interlinear annotation
    {0x110BD, 0x110BD}, // Kaithi number sign
    {0x110CD, 0x110CD}, // Kaithi number sign above
    {0x13430, 0x1343F}, // Egyptian hieroglyph format controls
    {0x1BCA0, 0x1BCA3}, // shorthand format controls
    {0x1D173, 0x1D17A}, // musical symbol format controls
    {0xE0001, 0xE0001}, // language tag
    {0xE0020, 0xE007F}, // tag characters
};

bool IsDroppedCodePoint(char32_t c)
{
    if (c < 0x20 || c == 0x7F)
        return true;
    for (const CodePointRange& range : kDroppedCodePoints) {
        if (c >= range.first && c <= range.last)
            return true;
    }
    return false;
}

// The length of the well-formed UTF-8 sequence at text[i] and its code point; 0 when the bytes
// there are not one (a stray byte is then kept as it is, as the names are bytes on Linux).
std::size_t DecodeUtf8(const std::string& text, std::size_t i, char32_t& c)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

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

// A name of the engine's partial form would read as a download never finished (and a later start
// could take it for a leftover): its last dot becomes "_" ("x.download" gives "x_download").
void AvoidPartialForm(std::string& name)
{
    const std::size_t suffix = kEngineTemporarySuffix.size();
    if (name.size() >= suffix && EqualsIgnoringAsciiCase(std::string_view(name).substr(name.size() - suffix), kEngineTemporarySuffix))
        name[name.size() - suffix] = '_';
}

// stem + suffix + ext within maxBytes; the stem gives way, cut between UTF-8 sequences; never in
// the engine's partial form.
std::string FitName(std::string stem, const std::string& suffix, const std::string& ext, std::size_t maxBytes)
{
    const std::size_t fixed = suffix.size() + ext.size();
    if (stem.size() + fixed > maxBytes) {
        std::size_t cut = maxBytes > fixed ? maxBytes - fixed : 0;
        while (cut > 0 && IsUtf8Continuation(stem[cut]))
            --cut;
        stem.resize(cut);
        TrimTrailingBlanksAndDots(stem);
        if (stem.empty())
            stem = kDefaultDownloadName;
    }
    std::string name = stem + suffix + ext;
    // Only a limit too small for the extension and the number together gets here: the name is
    // cut as a whole (a number cut short is caught by the caller's test for a free name).
    if (name.size() > maxBytes) {
        std::size_t cut = maxBytes;
        while (cut > 0 && IsUtf8Continuation(name[cut]))
            --cut;
        name.resize(cut);
        TrimTrailingBlanksAndDots(name);
        if (name.empty())
            name = std::string(kDefaultDownloadName).substr(0, maxBytes);
    }
    AvoidPartialForm(name);
    return name;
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

namespace {
// Stray bytes stay, and what was dropped between them can leave two that now form a character of
// their own ("\xC2" "\n" "\x85" gives U+0085): the filter runs again until nothing changes, at
// most once a byte.
std::string WithoutDroppedCharacters(std::string text)
{
    for (;;) {
        std::string kept;
        kept.reserve(text.size());
        for (std::size_t i = 0; i < text.size();) {
            char32_t c = 0;
            const std::size_t length = DecodeUtf8(text, i, c);
            if (length == 0) {
                kept.push_back(text[i++]);
                continue;
            }
            if (!IsDroppedCodePoint(c))
                kept.append(text, i, length);
            i += length;
        }
        if (kept.size() == text.size())
            return kept;
        text = std::move(kept);
    }
}
} // namespace

std::size_t DownloadNameLimit(long nameMax)
{
    const std::size_t limit = nameMax > 0 && static_cast<unsigned long>(nameMax) < kMaxDownloadNameBytes
        ? static_cast<std::size_t>(nameMax)
        : kMaxDownloadNameBytes;
    // Room for a short stem, the longest extension kept and the last-resort number. A file system
    // more cramped than that (System V's 14 bytes) cannot hold the engine's temporary names
    // anyway, and the engine reports the failure.
    constexpr std::size_t kShortest = 64;
    return limit > kEngineTemporarySuffix.size() + kShortest ? limit - kEngineTemporarySuffix.size() : kShortest;
}


std::string SafeDownloadName(const std::string& suggestedName, std::size_t maxBytes)
{
    const std::size_t sep = suggestedName.find_last_of("/\\");
    const std::string last = sep == std::string::npos ? suggestedName : suggestedName.substr(sep + 1);

    std::string name = WithoutDroppedCharacters(last);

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

    // Before the name is split, so a name that is cut keeps the extension it has when it is not.
    AvoidPartialForm(name);
    NameParts parts = SplitName(name);
    return FitName(parts.stem, {}, parts.ext, maxBytes);
}

namespace {
// The name when the page's download has none of its own.
constexpr const char* kUntitledPageDownloadName = "下载";
// Qt WebEngine's stand-in stem for a download from a data: address.
constexpr const char* kEngineDataStandIn = "qwe_download";

struct MimeExtension {
    const char* mimeType;
    const char* extension;
};
// Types pages make for export and preview; an unknown type adds nothing.
constexpr MimeExtension kMimeExtensions[] = {
    {"application/pdf", ".pdf"},
    {"text/plain", ".txt"},
    {"text/csv", ".csv"},
    {"text/html", ".html"},
    {"text/xml", ".xml"},
    {"application/xml", ".xml"},
    {"application/json", ".json"},
    {"application/zip", ".zip"},
    {"application/msword", ".doc"},
    {"application/vnd.ms-excel", ".xls"},
    {"application/vnd.ms-powerpoint", ".ppt"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
    {"application/vnd.oasis.opendocument.text", ".odt"},
    {"application/vnd.oasis.opendocument.spreadsheet", ".ods"},
    {"image/png", ".png"},
    {"image/jpeg", ".jpg"},
    {"image/gif", ".gif"},
    {"image/webp", ".webp"},
    {"image/svg+xml", ".svg"},
    {"image/bmp", ".bmp"},
};

std::string ExtensionForMimeType(const std::string& mimeType)
{
    // Parameters ("; charset=utf-8") and case do not change the type.
    std::string type = AsciiLower(mimeType.substr(0, mimeType.find(';')));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.pop_back();
    for (const MimeExtension& row : kMimeExtensions) {
        if (type == row.mimeType)
            return row.extension;
    }
    return {};
}

// Whether the engine's name was made from the address, not given by the page.
bool NamedAfterAddress(const std::string& scheme, const std::string& url, const std::string& engineName)
{
    const std::string stem = SplitName(engineName).stem;
    if (engineName.empty())
        return true;
    if (scheme == "data:")
        return stem == kEngineDataStandIn;
    const std::size_t slash = url.find_last_of('/');
    const std::string token = slash == std::string::npos ? std::string() : url.substr(slash + 1);
    return !token.empty() && (engineName == token || stem == token);
}
} // namespace

std::string PageMadeDownloadName(const std::string& url, const std::string& engineName, const std::string& mimeType,
                                 const std::string& pageTitle)
{
    const std::string scheme = AsciiLower(url.substr(0, url.find(':') + 1));
    if (scheme != "blob:" && scheme != "data:")
        return engineName;
    const std::string extension = ExtensionForMimeType(mimeType);
    if (!NamedAfterAddress(scheme, url, engineName))
        return SplitName(engineName).ext.empty() ? engineName + extension : engineName;
    // A title is one name, not a path: its separators stay in it as look-alikes.
    std::string name = pageTitle;
    for (char& c : name) {
        if (c == '/' || c == '\\')
            c = '_';
    }
    if (SafeDownloadName(name) == kDefaultDownloadName)
        name = kUntitledPageDownloadName;
    const bool hasExtension = name.size() >= extension.size()
        && AsciiLower(name.substr(name.size() - extension.size())) == extension;
    return hasExtension ? name : name + extension;
}

std::string DownloadTargetPath(const std::string& folder, const std::string& safeName,
                               const std::function<bool(const std::string&)>& exists, std::size_t maxBytes)
{
    const std::string prefix = folder + "/";
    const std::string first = prefix + safeName;
    if (!exists || !exists(first))
        return first;

    const NameParts parts = SplitName(safeName);
    for (int n = 1; n <= kMaxNumberedDownloadNames; ++n) {
        const std::string candidate = prefix + FitName(parts.stem, " (" + std::to_string(n) + ")", parts.ext, maxBytes);
        if (!exists(candidate))
            return candidate;
    }
    std::string candidate;
    for (int i = 0; i < kMaxFallbackNames; ++i) {
        candidate = prefix + FitName(parts.stem, " (" + FallbackToken() + ")", parts.ext, maxBytes);
        if (!exists(candidate))
            break;
    }
    return candidate;
}
