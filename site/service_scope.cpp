#include "site/service_scope.h"

#include "service_hosts.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The host part of an address of the form scheme://[user@]host[:port][/...]; empty otherwise.
// The scheme (of the address inside a blob: or filesystem: one) goes to *schemeOut, lower case.
std::string HostOf(const std::string& url, std::string* schemeOut = nullptr)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::string();
    const std::string scheme = Lower(url.substr(0, colon));
    if (!std::all_of(scheme.begin(), scheme.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
        return std::string();
    if (scheme == "blob" || scheme == "filesystem")
        return HostOf(url.substr(colon + 1), schemeOut);
    if (schemeOut)
        *schemeOut = scheme;
    if (url.compare(colon + 1, 2, "//") != 0)
        return std::string();
    const std::size_t start = colon + 3;
    const std::size_t end = url.find_first_of("/?#\\", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    std::string host;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        host = authority.substr(0, close == std::string::npos ? std::string::npos : close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    host = Lower(host);
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    return host;
}

bool IsServiceHostName(const std::string& host)
{
    for (const char* service : site::kServiceHosts) {
        if (host == Lower(service))
            return true;
    }
    return false;
}

} // namespace

std::string OutsideServiceHost(const std::string& url)
{
    const std::string host = HostOf(url);
    if (host.empty() || IsServiceHostName(host))
        return std::string();
    return host;
}

std::string HostOfAddress(const std::string& url)
{
    return HostOf(url);
}

bool IsServiceAddress(const std::string& url)
{
    std::string scheme;
    const std::string host = HostOf(url, &scheme);
    return (scheme == "http" || scheme == "https") && !host.empty() && IsServiceHostName(host);
}
