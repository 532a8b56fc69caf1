// Which of a page's permission requests the client grants without asking: camera and microphone
// for pages of the service's own hosts, notifications for their secure (https) pages, nothing
// else for anyone.
#pragma once

#include <string>

// What a page asks to use.
enum class PermissionFeature {
    AudioCapture, // microphone
    VideoCapture, // camera
    AudioVideoCapture, // both at once
    DesktopVideoCapture, // the screen
    DesktopAudioVideoCapture, // the screen with its sound
    Geolocation,
    Notifications,
    MouseLock,
    Other, // anything the engine adds later
};

enum class PermissionDecision { Grant, Deny };

// The requesting page's origin as the engine gives it: scheme and host, the port left out (the
// service hosts are bare names, and a host is the service's on whatever port it answers).
struct PermissionOrigin {
    std::string scheme;
    std::string host;
};

// Whether the host is one of the sixteen service hosts: its whole name, without regard to case.
bool IsServiceHost(const std::string& host);

// Audio and video capture, apart or together, from an http or https page on one of the sixteen
// service hosts (the host's whole name, compared without regard to case), and notifications from
// an https page on one of them (a shop's new orders); a denial for every other feature and every
// other origin, the screen included.
PermissionDecision DecideFeaturePermission(const PermissionOrigin& origin, PermissionFeature feature);
