// Watching for the service to come back after a page failed to load for want of the network: which
// failures count, when to look again, and where to look (the failed address's host and port as
// the engine would connect to them, through its host rules and proxy).
#pragma once

#include <optional>
#include <string>

// The first look comes this long after the failure; each further one waits twice as long as the
// one before, up to the longest wait.
inline constexpr int kReconnectFirstProbeMs = 2000;
inline constexpr int kReconnectLongestProbeMs = 60000;
// A look that has not connected in this time has failed.
inline constexpr int kReconnectProbeTimeoutMs = 5000;

// Whether a load error (the engine's negative network error number) says the network or the host
// could not be reached, so that the same page may load once they are back. Certificate, address,
// policy and content errors never pass by themselves.
bool IsNetworkLoadError(int errorCode);

// The wait before look number `probesDone` + 1 (0 for the first look): 2 s, 4 s, 8 s ... 60 s.
int ReconnectProbeDelayMs(int probesDone);

// Where a look connects to: a host name or address literal (no brackets) and a port.
struct ProbeTarget {
    std::string host;
    int port = 0;
    bool operator==(const ProbeTarget& other) const { return host == other.host && port == other.port; }
};

// The engine's switches that change where a connection goes, as the client gives them to it
// (the value after "=", empty when not given).
struct EngineRoute {
    std::string hostResolverRules; // --host-resolver-rules
    std::string proxyServer; // --proxy-server
};

// Where the engine connects for an http:// or https:// address: the proxy named for the
// address's scheme (or for all schemes), else the address's host and port after the host rules
// ("MAP pattern host[:port]", "EXCLUDE pattern", * and ? in patterns, the first MAP that matches
// wins, an EXCLUDE that matches keeps the host). None for another scheme, an address without a
// host, or a host the rules make unresolvable (~NOTFOUND).
std::optional<ProbeTarget> ReconnectProbeTarget(const std::string& failedUrl, const EngineRoute& route);
