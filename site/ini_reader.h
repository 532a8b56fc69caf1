// Reading one value from an INI file the way the Windows profile API does, so a config.ini
// written for the Windows client reads the same here.
#pragma once

#include <cstddef>
#include <string>

// Value of `key` in `[section]` of the file, or "" when the file, section or key is missing.
// Section and key match without regard to ASCII case; the first matching section is the only
// one searched and its first matching key wins. Blanks around names and value are dropped, and
// so is one pair of matching enclosing quotes. At most 2047 bytes come back. Never throws.
// A file that starts with a UTF-8 byte-order mark reads as if the mark were not there; one that
// starts with a UTF-16 mark (little or big endian) is read as UTF-16 and its value comes back as
// UTF-8, as the Windows reader converts such files to its 8-bit code page.
// A file larger than kMaxIniFileBytes is no configuration file and reads as missing; no more
// than that is ever read.
// `cut`, when given, tells whether the value was longer and lost its end.
std::string ReadIniValue(const std::string& fileName, const std::string& section, const std::string& key,
                         bool* cut = nullptr);

// A configuration file holds a few short values; a megabyte is far beyond any real one.
inline constexpr std::size_t kMaxIniFileBytes = 1024 * 1024;
// The Windows reader fills a 2048-byte buffer, the last byte being the terminator.
inline constexpr std::size_t kMaxIniValueBytes = 2047;

// The same reading over the bytes of a file already in memory.
std::string IniValueInText(const std::string& fileBytes, const std::string& section, const std::string& key,
                           bool* cut = nullptr);
