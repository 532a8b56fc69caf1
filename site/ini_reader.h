// Reading one value from an INI file the way the Windows profile API does, so a config.ini
// written for the Windows client reads the same here.
#pragma once

#include <string>

// Value of `key` in `[section]` of the file, or "" when the file, section or key is missing.
// Section and key match without regard to ASCII case; the first matching section is the only
// one searched and its first matching key wins. Blanks around names and value are dropped, and
// so is one pair of matching enclosing quotes. At most 2047 bytes come back. Never throws.
std::string ReadIniValue(const std::string& fileName, const std::string& section, const std::string& key);
