/*
 * Tests hosts against the service's table and builds the permission rule on that: feature, scheme
 * and host must all pass, or DecideFeaturePermission denies.
 */
#include "policies/media_permission.h"

#include "site/failover.h"

#include <algorithm>

namespace {
bool isMediaCapture(PermissionFeature feature)
{
    // Screen capture is not listed, so it is denied even to service hosts.
    return feature == PermissionFeature::AudioCapture || feature == PermissionFeature::VideoCapture
        || feature == PermissionFeature::AudioVideoCapture;
}

std::string asciiLower(std::string text)
{
    // Only A to Z change, whatever the locale; other bytes pass through.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return text;
}

} // namespace

bool IsServiceHost(const std::string& host)
{
    // The table is lower case (the build checks it).
    const std::string lower = asciiLower(host);
    for (int i = 0; i < FailoverRing::kHosts; ++i) {
        // Equality, not a suffix match: a subdomain of a listed host does not pass by that alone.
        if (lower == FailoverRing::Host(i))
            return true;
    }
    return false;
}

PermissionDecision DecideFeaturePermission(const PermissionOrigin& origin, PermissionFeature feature)
{
    const std::string scheme = asciiLower(origin.scheme);
    if (isMediaCapture(feature) && (scheme == "http" || scheme == "https") && IsServiceHost(origin.host))
        return PermissionDecision::Grant;
    return PermissionDecision::Deny;
}
