// The address the client opens first: the registration entry of the primary API host for the
// trade configured next to the executable.
#pragma once

#include <string>

// Process-wide start address; written once on the main thread when the window is created,
// only read afterwards.
extern std::string StartURL;

// The primary API host (first entry of the service host table).
const char* PrimaryApiHost();

// exePath up to and including its last '/', followed by "config.ini".
std::string ConfigPathFor(const std::string& exePath);

// The text as one value of a query: every byte but letters, digits and "-._~" percent-encoded,
// so the server reads back exactly the text ("&", "#", "=", "+", blanks and UTF-8 included).
std::string QueryValueEncoded(const std::string& text);

// The start address for `trade`: the operator's value, encoded as the value of `trade`, so
// nothing in it can end the value, add a parameter or start a fragment.
std::string StartAddressFor(const std::string& trade);

// Sets StartURL from [setting] trade= of the config.ini beside exePath; says on stderr when the
// value was longer than the reader takes and lost its end.
void BuildStartURL(const std::string& exePath);
