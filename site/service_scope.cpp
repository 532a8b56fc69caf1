/*
 * Takes an address apart by hand and judges from its host whether it belongs to the service. The
 * parsing lives in AuthorityOf; HostOf narrows its result, and the service checks compare that
 * host with the service host table. An address that cannot be parsed yields an empty host, which
 * counts neither as the service's nor as outside it. The isolation switch is built from the same
 * table, so the checks and the process separation cover the same hosts.
 */
#include "site/service_scope.h"

#include "service_hosts.h"
#include "site/ascii.h"

#include <algorithm>
#include <cctype>

namespace {

// The host of an address and, through *schemeOut, its scheme (of the address inside a blob: or
// filesystem: one); both empty when the address has no host.
std::string HostOf(const std::string& url, std::string* schemeOut = nullptr)
{
    const AddressAuthority authority = AuthorityOf(url);
    if (schemeOut)
        *schemeOut = authority.scheme;
    return authority.host;
}

bool IsServiceHostName(const std::string& host)
{
    // Whole names are compared, so a subdomain of a listed host does not match.
    for (const char* service : site::kServiceHosts) {
        if (host == AsciiLower(service))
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

AddressAuthority AuthorityOf(const std::string& url)
{
    AddressAuthority result;
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return result;
    const std::string scheme = AsciiLower(url.substr(0, colon));
    if (!std::all_of(scheme.begin(), scheme.end(),
                     [](char c) { return IsAsciiLetterOrDigit(c) || c == '+' || c == '-' || c == '.'; }))
        return result;
    if (scheme == "blob" || scheme == "filesystem")
        return AuthorityOf(url.substr(colon + 1));
    if (url.compare(colon + 1, 2, "//") != 0)
        return result;
    result.scheme = scheme;
    const std::size_t start = colon + 3;
    // A backslash ends the host just as a slash does in browsers: a.test\@b.test gives a.test, not
    // b.test.
    const std::size_t end = url.find_first_of("/?#\\", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    std::string host;
    std::string port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        host = authority.substr(0, close == std::string::npos ? std::string::npos : close + 1);
        if (close != std::string::npos && authority.compare(close + 1, 1, ":") == 0)
            port = authority.substr(close + 2);
    } else {
        const std::size_t portColon = authority.find(':');
        host = authority.substr(0, portColon);
        if (portColon != std::string::npos)
            port = authority.substr(portColon + 1);
    }
    host = AsciiLower(host);
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    result.host = host;
    // At most five digits keep std::stoi from overflowing; 99999 still converts but fails the
    // range check, which leaves the port at -1.
    if (!port.empty() && port.size() <= 5
        && std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
        const int number = std::stoi(port);
        if (number <= 65535)
            result.port = number;
    }
    return result;
}

std::string ServiceIsolationSwitch()
{
    std::string origins;
    for (const char* host : site::kServiceHosts) {
        for (const char* scheme : { "http://", "https://" }) {
            if (!origins.empty())
                origins += ',';
            origins += scheme;
            origins += host;
        }
    }
    return "--isolate-origins=" + origins;
}
