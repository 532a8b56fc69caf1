#include "policies/media_permission.h"

#include "site/ascii.h"
#include "site/failover.h"

namespace {
bool isMediaCapture(PermissionFeature feature)
{
    // Screen capture is not listed, so it is denied even to service hosts.
    return feature == PermissionFeature::AudioCapture || feature == PermissionFeature::VideoCapture
        || feature == PermissionFeature::AudioVideoCapture;
}

} // namespace

bool IsServiceHost(const std::string& host)
{
    // The table is lower case (the build checks it).
    const std::string lower = AsciiLower(host);
    for (int i = 0; i < FailoverRing::kHosts; ++i) {
        if (lower == FailoverRing::Host(i))
            return true;
    }
    return false;
}

PermissionDecision DecideFeaturePermission(const PermissionOrigin& origin, PermissionFeature feature)
{
    const std::string scheme = AsciiLower(origin.scheme);
    if (isMediaCapture(feature) && (scheme == "http" || scheme == "https") && IsServiceHost(origin.host))
        return PermissionDecision::Grant;
    // The engine offers notifications to secure pages only; the rule says so too.
    if (feature == PermissionFeature::Notifications && scheme == "https" && IsServiceHost(origin.host))
        return PermissionDecision::Grant;
    return PermissionDecision::Deny;
}
