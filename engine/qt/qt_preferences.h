// The component's browser preferences (named as the component writes them) as Qt WebEngine takes
// them: a profile or page setting, a header the request hook adds, or nothing where Qt has none.
#pragma once

#include <QVariantMap>

class QWebEngineProfile;
class QWebEngineSettings;

// What a page's request hook adds because of the preferences.
struct QtPagePreferences {
    bool doNotTrack = false; // "DNT: 1" on every request
};

// Main thread, when a browser is created: profile-wide ones on the profile (and the process's
// proxy), page ones on the page's settings.
QtPagePreferences ApplyPreferences(const QVariantMap& preferences, QWebEngineProfile* profile,
                                   QWebEngineSettings* settings);
