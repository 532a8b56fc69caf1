// Moving a failed page load to the next host of its ring. The sixteen service hosts form four
// rings of four: primary, backup 1, backup 2, backup 3, and backup 3 leads back to the primary.
#pragma once

#include "service_hosts.h"

#include <optional>
#include <string>

struct FailoverRing {
    static constexpr int kRings = 4;
    static constexpr int kHostsPerRing = 4;
    static constexpr int kHosts = kRings * kHostsPerRing;

    // Host at `position` (0 primary .. 3 backup 3) of ring `ring` (0..3).
    static constexpr const char* At(int ring, int position) { return site::kServiceHosts[ring * kHostsPerRing + position]; }
    // Index into the table of the host that takes over from the host at `index`.
    static constexpr int SuccessorIndex(int index)
    {
        return (index / kHostsPerRing) * kHostsPerRing + (index % kHostsPerRing + 1) % kHostsPerRing;
    }
    static constexpr const char* Host(int index) { return site::kServiceHosts[index]; }
    static constexpr const char* Successor(int index) { return site::kServiceHosts[SuccessorIndex(index)]; }
};

// Failed loads of this process so far. Engine UI thread only; starts at 0 and never goes down.
extern int LoadErrorCount;

// After this many failed loads the client stops switching hosts.
inline constexpr int kMaxLoadErrorSwitches = 5;

// Host text of an address: after one leading "http://" and then one leading "https://", up to
// the first '/'; the whole rest when there is no '/' or it comes first. Port and user info stay.
std::string HostOfURL(const std::string& s);

// source with the first exact occurrence of oldText replaced; unchanged when there is none.
std::string ReplaceFirst(const std::string& source, const std::string& oldText, const std::string& newText);

// failedUrl with its service host replaced by the next host of the ring; "" for other hosts.
std::string FailoverAddress(const std::string& failedUrl);

// Counts one failed load. nullopt once the count is past kMaxLoadErrorSwitches; otherwise the
// address to load next, which the caller loads even when it is empty.
std::optional<std::string> CountLoadErrorAndPickAddress(const std::string& failedUrl);
