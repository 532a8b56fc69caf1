// Character classes and letter case of protocol and system text: host names, schemes, engine
// switches, file extensions, media types, print options and page styles. Only ASCII counts: A-Z
// and a-z fold, every other byte stays as it is, so UTF-8 and 8-bit text of other code pages never
// match by accident. Unlike std::tolower, std::isalnum and std::isspace, none of it follows the
// locale the application has set: under a Turkish one std::tolower('I') is not 'i' (in ISO-8859-9
// it is the dotless 'ı'), and in an 8-bit locale letters and spaces above 0x7F count as such.
// Pure functions: any thread.
#pragma once

#include <string>
#include <string_view>

bool IsAsciiLetter(char c);
bool IsAsciiLetterOrDigit(char c);
// Space, tab, line feed, vertical tab, form feed, carriage return.
bool IsAsciiSpace(char c);

char AsciiLower(char c);
std::string AsciiLower(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);
