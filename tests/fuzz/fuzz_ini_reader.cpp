// The config.ini reader over arbitrary file bytes, section and key.
#include "site/ini_reader.h"
#include "tests/common/utf16_file.h"
#include "tests/fuzz/fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

namespace {

constexpr std::size_t kMaxValueBytes = 2047; // the Windows reader's 2048-byte buffer less its NUL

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(40);
    const std::string key = input.ConsumeRandomLengthString(40);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const std::string value = IniValueInText(text, section, key);
    FUZZ_CHECK(value.size() <= kMaxValueBytes, "the value fits the reader's buffer");
    FUZZ_CHECK(value.find('\0') == std::string::npos, "the value holds no NUL");
    FUZZ_CHECK(value.find('\n') == std::string::npos, "the value stays on its line");
    FUZZ_CHECK(IniValueInText(text, SwapAsciiCase(section), SwapAsciiCase(key)) == value,
               "section and key match without regard to case");

    if (StartsWithMark(text))
        return 0;
    FUZZ_CHECK(text.find(value) != std::string::npos, "the value is text of the file");
    FUZZ_CHECK(IniValueInText("\xEF\xBB\xBF" + text, section, key) == value,
               "a UTF-8 byte-order mark changes nothing");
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
