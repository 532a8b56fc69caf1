/*
 * Answers a page's feature permission requests as soon as the engine raises them, without asking
 * the user. The signal handler reduces the origin to scheme and host, maps Qt's feature to the
 * policy's own enum, and lets the policy decide. The answer goes back to the same page within the
 * handler.
 */
#include "engine/qt/qt_permissions.h"

#include "policies/media_permission.h"

#include <QUrl>
#include <QWebEnginePage>

namespace {
// No default case: a feature without a case here leaves the switch and reaches the policy as
// Other.
PermissionFeature featureFor(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::MediaAudioCapture: return PermissionFeature::AudioCapture;
    case QWebEnginePage::MediaVideoCapture: return PermissionFeature::VideoCapture;
    case QWebEnginePage::MediaAudioVideoCapture: return PermissionFeature::AudioVideoCapture;
    case QWebEnginePage::DesktopVideoCapture: return PermissionFeature::DesktopVideoCapture;
    case QWebEnginePage::DesktopAudioVideoCapture: return PermissionFeature::DesktopAudioVideoCapture;
    case QWebEnginePage::Geolocation: return PermissionFeature::Geolocation;
    case QWebEnginePage::Notifications: return PermissionFeature::Notifications;
    case QWebEnginePage::MouseLock: return PermissionFeature::MouseLock;
    }
    return PermissionFeature::Other;
}
} // namespace

void AnswerPermissionRequests(QWebEnginePage* page)
{
    // The page is also the connection's context, so the handler goes with it and the captured
    // pointer cannot outlive the page.
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         // QUrl gives the host lower case and without its port.
                         const PermissionOrigin facts { origin.scheme().toStdString(), origin.host().toStdString() };
                         // Grant alone gives the permission; any other decision is sent as a
                         // denial.
                         const bool granted = DecideFeaturePermission(facts, featureFor(feature)) == PermissionDecision::Grant;
                         page->setFeaturePermission(origin, feature,
                                                    granted ? QWebEnginePage::PermissionGrantedByUser
                                                            : QWebEnginePage::PermissionDeniedByUser);
                     });
}
