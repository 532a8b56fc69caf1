// The config.ini reader over arbitrary file bytes, section and key.
#include "site/ini_reader.h"
#include "tests/common/utf16_file.h"
#include "tests/fuzz/fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Looks up one section and key in arbitrary text and holds that first answer as the reference. The
// same lookup is then repeated through a file, with ASCII case swapped, behind a byte-order mark
// and as UTF-16, and must give the same value each time. Only the oversized file differs: it must
// read as empty.
constexpr std::size_t kMaxValueBytes = 2047; // the Windows reader's 2048-byte buffer less its NUL

// Bytes other than ASCII letters pass through, so UTF-8 sequences survive: "Key1" becomes "kEY1".
std::string SwapAsciiCase(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool StartsWithMark(const std::string& text)
{
    return text.rfind("\xEF\xBB\xBF", 0) == 0 || text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0;
}

// The text as a file (in memory, so each input costs no disk), read by its path; grown past the
// limit of a configuration file with a hole when `oversized`.
std::string ReadFromFile(const std::string& text, bool oversized, const std::string& section, const std::string& key)
{
    // Created on the first call and kept, so each later input reuses the same descriptor and path.
    static const int fd = ::memfd_create("config.ini", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // Emptying comes first, or a shorter text would keep the tail or hole of the previous input. A
    // short write aborts too, as the comparison would then mean nothing.
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != ssize_t(text.size()))
        std::abort();
    // Adding the text's size means this only ever extends the file: the text stays whole at the
    // front, and even an empty one ends a byte past the limit.
    if (oversized && ::ftruncate(fd, off_t(kMaxIniFileBytes + 1 + text.size())) != 0)
        std::abort();
    return ReadIniValue(path, section, key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(40);
    const std::string key = input.ConsumeRandomLengthString(40);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const std::string value = IniValueInText(text, section, key);
    if (text.size() <= kMaxIniFileBytes)
        FUZZ_CHECK(ReadFromFile(text, false, section, key) == value, "the file reads as its bytes do");
    FUZZ_CHECK(ReadFromFile(text, true, section, key).empty(), "a file past the size limit reads as missing");
    FUZZ_CHECK(value.size() <= kMaxValueBytes, "the value fits the reader's buffer");
    FUZZ_CHECK(value.find('\0') == std::string::npos, "the value holds no NUL");
    FUZZ_CHECK(value.find('\n') == std::string::npos, "the value stays on its line");
    FUZZ_CHECK(IniValueInText(text, SwapAsciiCase(section), SwapAsciiCase(key)) == value,
               "section and key match without regard to case");

    // With a mark of its own the text may be UTF-16, whose value is converted and need not appear
    // in the raw bytes.
    if (StartsWithMark(text))
        return 0;
    // An empty value passes, since find gives 0 for it.
    FUZZ_CHECK(text.find(value) != std::string::npos, "the value is text of the file");
    FUZZ_CHECK(IniValueInText("\xEF\xBB\xBF" + text, section, key) == value,
               "a UTF-8 byte-order mark changes nothing");
    // Invalid UTF-8 has no exact UTF-16 form to compare with.
    if (IsValidUtf8(text)) {
        FUZZ_CHECK(IsValidUtf8(value), "a UTF-8 file gives a UTF-8 value");
        const std::u16string units = Utf8ToUtf16(text);
        FUZZ_CHECK(IniValueInText(Utf16WithMark(units, false), section, key) == value,
                   "the file saved as UTF-16 little endian reads the same");
        FUZZ_CHECK(IniValueInText(Utf16WithMark(units, true), section, key) == value,
                   "the file saved as UTF-16 big endian reads the same");
    }
    return 0;
}
