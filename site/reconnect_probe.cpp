#include "site/reconnect_probe.h"

#include "site/ascii.h"
#include "site/service_scope.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// The engine's network error numbers that mean the network or the host could not be reached.
constexpr int kNetworkLoadErrors[] = {
    -7, // ERR_TIMED_OUT
    -21, // ERR_NETWORK_CHANGED
    -100, // ERR_CONNECTION_CLOSED
    -101, // ERR_CONNECTION_RESET
    -102, // ERR_CONNECTION_REFUSED
    -103, // ERR_CONNECTION_ABORTED
    -104, // ERR_CONNECTION_FAILED
    -105, // ERR_NAME_NOT_RESOLVED
    -106, // ERR_INTERNET_DISCONNECTED
    -109, // ERR_ADDRESS_UNREACHABLE
    -118, // ERR_CONNECTION_TIMED_OUT
    -130, // ERR_PROXY_CONNECTION_FAILED
    -137, // ERR_NAME_RESOLUTION_FAILED
    -324, // ERR_EMPTY_RESPONSE
};

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Empty parts are kept and there is at least one part even for empty text, so ProxyFor can take
// front() without a check. "a,,b" gives "a", "" and "b".
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Glob matching with * (any run) and ? (one character), as the engine's host rules match.
bool MatchPattern(const std::string& text, const std::string& pattern)
{
    std::size_t t = 0, p = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++t, ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++, resume = t;
        } else if (star != std::string::npos) {
            // On a mismatch the latest * takes in one more character and matching restarts behind
            // it. With "abab" and "*ab", the first "ab" uses up the pattern too early; the * then
            // grows to cover "ab" and the second "ab" matches.
            p = star + 1, t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over match the empty run, so "abc" fits "abc*".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string WithoutBrackets(const std::string& host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// "host", "host:port", "[v6]" or "[v6]:port"; the default port when none is named.
std::optional<ProbeTarget> ParseHostPort(const std::string& text, int defaultPort)
{
    std::string host = text;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':')
                return std::nullopt;
            port = text.substr(close + 2);
            if (port.empty())
                return std::nullopt;
        }
    } else if (const std::size_t colon = text.find(':'); colon != std::string::npos) {
        if (text.find(':', colon + 1) != std::string::npos)
            return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty())
            return std::nullopt;
    }
    int number = defaultPort;
    if (!port.empty()) {
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        number = std::stoi(port);
    }
    host = AsciiLower(host);
    if (host.empty() || number <= 0 || number > 65535)
        return std::nullopt;
    return ProbeTarget { host, number };
}

int DefaultPortOf(const std::string& scheme)
{
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "socks" || scheme == "socks4" || scheme == "socks5")
        return 1080;
    return 80;
}

// The proxy the engine uses for the scheme: "[scheme=][proxy-scheme://]host[:port]" entries
// separated by ";", the first one of each list. None for "direct://" or no proxy.
std::optional<std::optional<ProbeTarget>> ProxyFor(const std::string& proxyServer, const std::string& scheme)
{
    std::string chosen;
    for (const std::string& rawEntry : Split(proxyServer, ';')) {
        const std::string entry = Trim(rawEntry);
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            if (chosen.empty())
                chosen = entry;
        } else if (AsciiLower(entry.substr(0, equals)) == scheme) {
            chosen = entry.substr(equals + 1);
            break;
        }
    }
    chosen = Trim(Split(chosen, ',').front());
    if (chosen.empty() || AsciiLower(chosen) == "direct://")
        return std::nullopt;
    std::string proxyScheme = "http";
    const std::size_t sep = chosen.find("://");
    if (sep != std::string::npos) {
        proxyScheme = AsciiLower(chosen.substr(0, sep));
        chosen = chosen.substr(sep + 3);
    }
    return ParseHostPort(chosen, DefaultPortOf(proxyScheme));
}

} // namespace

bool IsNetworkLoadError(int errorCode)
{
    return std::find(std::begin(kNetworkLoadErrors), std::end(kNetworkLoadErrors), errorCode)
        != std::end(kNetworkLoadErrors);
}

int ReconnectProbeDelayMs(int probesDone)
{
    int delay = kReconnectFirstProbeMs;
    // Doubling stops once the longest delay is reached, so a large probe count cannot overflow the
    // int. Zero probes done gives the first delay.
    for (int i = 0; i < probesDone && delay < kReconnectLongestProbeMs; ++i)
        delay *= 2;
    return std::min(delay, kReconnectLongestProbeMs);
}

std::optional<ProbeTarget> ReconnectProbeTarget(const std::string& failedUrl, const EngineRoute& route)
{
    const AddressAuthority authority = AuthorityOf(failedUrl);
    if ((authority.scheme != "http" && authority.scheme != "https") || authority.host.empty())
        return std::nullopt;
    if (const auto proxy = ProxyFor(route.proxyServer, authority.scheme))
        return *proxy;
    ProbeTarget target { WithoutBrackets(authority.host),
                         authority.port > 0 ? authority.port : DefaultPortOf(authority.scheme) };
    const std::string hostPort = authority.host + ":" + std::to_string(target.port);
    struct Rule {
        bool exclude;
        std::string pattern;
        std::string replacement;
    };
    std::vector<Rule> rules;
    for (const std::string& rawRule : Split(route.hostResolverRules, ',')) {
        std::vector<std::string> words;
        for (const std::string& word : Split(Trim(rawRule), ' ')) {
            if (!word.empty())
                words.push_back(word);
        }
        const std::string verb = words.empty() ? std::string() : AsciiLower(words[0]);
        if (verb == "exclude" && words.size() == 2)
            rules.push_back({ true, AsciiLower(words[1]), {} });
        else if (verb == "map" && words.size() == 3)
            rules.push_back({ false, AsciiLower(words[1]), words[2] });
    }
    const auto matches = [&](const Rule& rule) {
        return MatchPattern(authority.host, rule.pattern) || MatchPattern(hostPort, rule.pattern);
    };
    // As in the engine: any matching exclusion keeps the host, else the first matching map.
    if (std::any_of(rules.begin(), rules.end(), [&](const Rule& r) { return r.exclude && matches(r); }))
        return target;
    for (const Rule& rule : rules) {
        if (rule.exclude || !matches(rule))
            continue;
        if (rule.replacement == "~NOTFOUND")
            return std::nullopt;
        return ParseHostPort(rule.replacement, target.port);
    }
    return target;
}
