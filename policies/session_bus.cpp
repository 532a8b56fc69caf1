#include "policies/session_bus.h"

#include <cstdio>

namespace {
// The folder Debian gives users without a home; nobody can make it but root.
constexpr const char* kNoBusAddress = "unix:path=/nonexistent/session-bus";

bool IsPlainAddressByte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_'
        || c == '/' || c == '.' || c == '\\' || c == '*';
}
} // namespace

std::string EscapedBusAddressValue(const std::string& value)
{
    std::string escaped;
    for (const unsigned char c : value) {
        if (IsPlainAddressByte(c)) {
            escaped += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", c);
            escaped += hex;
        }
    }
    return escaped;
}

std::string SessionBusAddressWithoutAutolaunch(const std::string& namedAddress, const std::string& runtimeFolder)
{
    if (!namedAddress.empty())
        return std::string();
    // Only an absolute folder: a relative one would name a socket wherever the client was started.
    if (runtimeFolder.empty() || runtimeFolder.front() != '/')
        return kNoBusAddress;
    std::string folder = runtimeFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return "unix:path=" + EscapedBusAddressValue(folder == "/" ? "/bus" : folder + "/bus");
}
