/*
 * Asks DecideFeaturePermission about pairs of origin and feature and compares each answer with the
 * expected grant or denial. The first test uses a table of literal origins, while the second takes
 * its hosts from FailoverRing, which ties the permission rule to the ring's own list. A change of
 * host names reaches the second test by itself, but the table's literals have to be edited by
 * hand.
 */
#include "policies/media_permission.h"
#include "site/failover.h"

#include <gtest/gtest.h>

namespace {

using F = PermissionFeature;
constexpr PermissionDecision kGrant = PermissionDecision::Grant;
constexpr PermissionDecision kDeny = PermissionDecision::Deny;

TEST(MediaPermission, CaptureAndSecureNotificationsOnlyForServiceHostsAndNothingElse)
{
    struct Case {
        const char* name;
        PermissionOrigin origin;
        F feature;
        PermissionDecision expected;
    };
    // Many rows differ from a granted one in a single point, so a failure names the rule that
    // broke. The host must match as a whole: a prefix, a suffix, a sub-domain, a trailing dot or a
    // port left in is denied. The scheme weighs differently by feature: http on
    // api.quelmarsaas.example is enough for camera and microphone but not for notifications.
    const Case cases[] = {
        { "primary, both", { "http", "api.quelmarsaas.example" }, F::AudioVideoCapture, kGrant },
        { "camera alone", { "https", "api.quelmarsaas.example" }, F::VideoCapture, kGrant },
        { "microphone alone", { "https", "api.quelmarsaas.example" }, F::AudioCapture, kGrant },
        { "last backup of the last ring", { "https", "file3.quelmarsaas.example" }, F::AudioVideoCapture, kGrant },
        { "names compare without case", { "HTTPS", "Api.QuelmarSaas.Example" }, F::AudioVideoCapture, kGrant },
        { "other host", { "https", "evil.example" }, F::AudioVideoCapture, kDeny },
        { "service name as a prefix", { "https", "api.quelmarsaas.example.evil.example" }, F::AudioVideoCapture, kDeny },
        { "service name as a suffix", { "https", "evil-api.quelmarsaas.example" }, F::AudioVideoCapture, kDeny },
        { "sub-domain of a service host", { "https", "x.api.quelmarsaas.example" }, F::AudioVideoCapture, kDeny },
        { "the service's domain itself", { "https", "quelmarsaas.example" }, F::AudioVideoCapture, kDeny },
        { "trailing dot", { "https", "api.quelmarsaas.example." }, F::AudioVideoCapture, kDeny },
        { "host with a port left in", { "https", "api.quelmarsaas.example:443" }, F::AudioVideoCapture, kDeny },
        { "empty host", { "https", "" }, F::AudioVideoCapture, kDeny },
        { "loopback", { "http", "127.0.0.1" }, F::AudioVideoCapture, kDeny },
        { "file page", { "file", "" }, F::AudioVideoCapture, kDeny },
        { "other scheme on a service host", { "ftp", "api.quelmarsaas.example" }, F::AudioVideoCapture, kDeny },
        { "screen", { "https", "api.quelmarsaas.example" }, F::DesktopVideoCapture, kDeny },
        { "screen with sound", { "https", "api.quelmarsaas.example" }, F::DesktopAudioVideoCapture, kDeny },
        { "location", { "https", "api.quelmarsaas.example" }, F::Geolocation, kDeny },
        { "notifications, secure", { "https", "api.quelmarsaas.example" }, F::Notifications, kGrant },
        { "notifications, another service host", { "HTTPS", "File3.quelmarsaas.example" }, F::Notifications, kGrant },
        { "notifications on plain http", { "http", "api.quelmarsaas.example" }, F::Notifications, kDeny },
        { "notifications, other host", { "https", "evil.example" }, F::Notifications, kDeny },
        { "notifications, sub-domain", { "https", "x.api.quelmarsaas.example" }, F::Notifications, kDeny },
        { "pointer lock", { "https", "api.quelmarsaas.example" }, F::MouseLock, kDeny },
        { "unknown feature", { "https", "api.quelmarsaas.example" }, F::Other, kDeny },
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's name
    // tells apart rows that share a host.
    for (const Case& c : cases)
        EXPECT_EQ(DecideFeaturePermission(c.origin, c.feature), c.expected) << c.name;
}

TEST(MediaPermission, EachOfTheSixteenHostsIsGranted)
{
    // The bound comes from the ring, so indices 0 to kHosts - 1 are all asked. The host is printed
    // because the index alone would not show in a failure.
    for (int i = 0; i < FailoverRing::kHosts; ++i)
        EXPECT_EQ(DecideFeaturePermission({ "https", FailoverRing::Host(i) }, F::AudioVideoCapture), kGrant)
            << FailoverRing::Host(i);
}

} // namespace
