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

// The start address for `trade`, which goes in exactly as configured: it is the operator's
// value and the server expects it verbatim.
std::string StartAddressFor(const std::string& trade);

// Sets StartURL from [setting] trade= of the config.ini beside exePath.
void BuildStartURL(const std::string& exePath);
