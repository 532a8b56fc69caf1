/*
 * Picks the address to load after a failed page load. The failure is counted first; while the
 * count is within the limit, the host text of the failed address is looked up among the ring hosts
 * and swapped for its successor. The rest of the address carries over.
 */
#include "site/failover.h"

#include <climits>
#include <cstring>

// Engine UI thread only.
int LoadErrorCount = 0;

std::string HostOfURL(const std::string& s)
{
    std::string rest = s;
    // Checked in this order, each once: "https://" never starts with "http://".
    if (rest.compare(0, 7, "http://") == 0)
        rest.erase(0, 7);
    if (rest.compare(0, 8, "https://") == 0)
        rest.erase(0, 8);
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0)
        return rest;
    return rest.substr(0, slash);
}

std::string ReplaceFirst(const std::string& source, const std::string& oldText, const std::string& newText)
{
    if (oldText.empty())
        return source;
    const std::size_t at = source.find(oldText);
    if (at == std::string::npos)
        return source;
    std::string result = source;
    result.replace(at, oldText.size(), newText);
    return result;
}

std::string FailoverAddress(const std::string& failedUrl)
{
    const std::string host = HostOfURL(failedUrl);
    for (int i = 0; i < FailoverRing::kHosts; ++i) {
        // The match is exact, case and port included, so a host written differently from its entry
        // ends in the empty result.
        if (host == FailoverRing::Host(i))
            return ReplaceFirst(failedUrl, FailoverRing::Host(i), FailoverRing::Successor(i));
    }
    return {};
}

std::optional<std::string> CountLoadErrorAndPickAddress(const std::string& failedUrl)
{
    // Saturates so the count never wraps back under the limit.
    if (LoadErrorCount < INT_MAX)
        ++LoadErrorCount;
    // With the limit at 5, the fifth failure still gets an address and the sixth gets nullopt.
    if (LoadErrorCount > kMaxLoadErrorSwitches)
        return std::nullopt;
    return FailoverAddress(failedUrl);
}
