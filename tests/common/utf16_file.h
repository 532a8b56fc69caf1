// The bytes of a text file saved as UTF-16 with its byte-order mark first, as Windows editors
// save it; shared by the tests and fuzz targets of the INI reader.
#pragma once

#include <string>

inline std::string Utf16WithMark(const std::u16string& text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}
