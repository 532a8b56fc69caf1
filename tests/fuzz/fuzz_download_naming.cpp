// Download naming over arbitrary suggested names and sets of names already taken.
#include "policies/download_naming.h"
#include "tests/fuzz/fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <iterator>
#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace {

const std::string kFolder = "/downloads/download";

bool IsBlankOrDot(char c)
{
    return c == ' ' || c == '\t' || c == '.';
}

// Characters that would make a name show as another one, UTF-8 encoded: bidi controls and
// isolates, zero-width characters, the soft hyphen, the byte-order mark.
const char* const kFormatCharacters[] = {
    "\u200B", "\u200C", "\u200D", "\u200E", "\u200F", "\u202A", "\u202B", "\u202C", "\u202D", "\u202E",
    "\u2066", "\u2067", "\u2068", "\u2069", "\u00AD", "\uFEFF", "\u2060", "\u061C",
};

// What every name the client saves under must be, wherever it came from.
void CheckPlainFileName(const std::string& name, std::size_t limit)
{
    FUZZ_CHECK(!name.empty(), "the name is never empty");
    FUZZ_CHECK(name.find_first_of("/\\") == std::string::npos, "the name holds no separator");
    // With no separator in it, ".." could only step out as the whole name, which starts with a dot.
    FUZZ_CHECK(name.front() != '.', "the name never starts with a dot");
    FUZZ_CHECK(name.size() <= limit, "the name fits the limit it was made for");
    FUZZ_CHECK(name.size() + kEngineTemporarySuffix.size() <= kMaxDownloadNameBytes,
               "the engine's temporary name fits a file name");
    FUZZ_CHECK(limit >= 64, "a name has room for a stem, an extension and a number");
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        FUZZ_CHECK(u >= 0x20 && u != 0x7F, "the name holds no control character");
    }
    for (const char* format : kFormatCharacters)
        FUZZ_CHECK(name.find(format) == std::string::npos, "the name holds no format character");
    std::string tail = name.substr(name.size() - std::min(name.size(), kEngineTemporarySuffix.size()));
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FUZZ_CHECK(tail != kEngineTemporarySuffix, "the name is never in the engine's partial form");
}

// The extension a name keeps when it is cut: its last dot and what follows, when short.
std::string Extension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 32)
        return std::string();
    return name.substr(dot);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // The folder's file system limit: anything from none known to more than Linux allows.
    const long nameMax = input.ConsumeIntegralInRange<long>(-1, 300);
    const std::size_t limit = DownloadNameLimit(nameMax);
    const std::string suggested = input.ConsumeRandomLengthString(600);

    const std::string safe = SafeDownloadName(suggested, limit);
    CheckPlainFileName(safe, limit);
    FUZZ_CHECK(!IsBlankOrDot(safe.front()) && !IsBlankOrDot(safe.back()), "no blank or dot at either end");
    FUZZ_CHECK(SafeDownloadName(safe, limit) == safe, "a safe name stays as it is");
    if (nameMax >= 73)
        FUZZ_CHECK(safe.size() + kEngineTemporarySuffix.size() <= static_cast<std::size_t>(nameMax),
                   "the engine's temporary name fits the folder's file system");
    if (IsValidUtf8(suggested)) {
        FUZZ_CHECK(IsValidUtf8(safe), "UTF-8 sequences are never split");
        // Format characters anywhere change nothing: they are gone before anything is measured.
        std::string disguised;
        for (std::size_t i = 0; i <= suggested.size(); ++i) {
            const bool sequenceStart = i == suggested.size() || (static_cast<unsigned char>(suggested[i]) & 0xC0) != 0x80;
            if (sequenceStart && input.remaining_bytes() > 0 && input.ConsumeBool())
                disguised += kFormatCharacters[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kFormatCharacters) - 1)];
            if (i < suggested.size())
                disguised += suggested[i];
        }
        FUZZ_CHECK(SafeDownloadName(disguised, limit) == safe, "format characters change nothing");
    }
    // A name cut to the limit keeps the extension it has when nothing is cut.
    const std::string whole = SafeDownloadName(suggested, 100000);
    const std::string extension = Extension(whole);
    if (whole.size() > limit && !extension.empty())
        FUZZ_CHECK(safe.size() > extension.size() && safe.compare(safe.size() - extension.size(), extension.size(), extension) == 0,
                   "a cut name keeps its extension");

    // A page's own content named after its title (the input as the title, the address's token
    // and a data: stand-in) is a plain file name as well.
    for (const std::string& url : {"blob:http://api.example/" + suggested, std::string("data:text/plain,x")}) {
        const std::string made = PageMadeDownloadName(url, suggested, "application/pdf", suggested);
        CheckPlainFileName(SafeDownloadName(made, limit), limit);
    }

    // Names already taken: the plain one, its first numbered ones, and anything else the input says.
    std::set<std::string> taken;
    const std::string plain = DownloadTargetPath(kFolder, safe, nullptr, limit);
    FUZZ_CHECK(plain == kFolder + "/" + safe, "a free name is used as it is");
    if (input.ConsumeBool())
        taken.insert(plain);
    std::string last = plain;
    for (int n = input.ConsumeIntegralInRange<int>(0, 30); n > 0; --n) {
        last = DownloadTargetPath(kFolder, safe, [&](const std::string& path) { return taken.count(path) > 0; }, limit);
        taken.insert(last);
    }
    while (input.remaining_bytes() > 0)
        taken.insert(kFolder + "/" + input.ConsumeRandomLengthString(300));

    const std::string target =
        DownloadTargetPath(kFolder, safe, [&](const std::string& path) { return taken.count(path) > 0; }, limit);
    FUZZ_CHECK(taken.count(target) == 0, "a name already taken is never given");
    FUZZ_CHECK(target.compare(0, kFolder.size() + 1, kFolder + "/") == 0, "the file lands in the folder");
    CheckPlainFileName(target.substr(kFolder.size() + 1), limit);
    if (IsValidUtf8(safe))
        FUZZ_CHECK(IsValidUtf8(target), "numbering never splits a UTF-8 sequence");
    return 0;
}
