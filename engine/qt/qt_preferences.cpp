/*
 * Carries a map of named preferences over to Qt WebEngine when a browser is made. Each name is
 * looked up in a table that gives its rule, and the rule decides where the value goes: the
 * process's proxy, the profile, the page's settings, or the returned struct. Proxy and spell-check
 * rules first look at the command line and the installed dictionaries. Names that Qt has no use
 * for pass through without effect.
 */
#include "engine/qt/qt_preferences.h"

#include "engine/runtime_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QNetworkProxy>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {
enum class PreferenceRule {
    ProxyMode,
    DoNotTrack,
    Referrers,
    HyperlinkAuditing,
    Spellchecking,
    WebRtcIpHandling,
    WebRtcUdp,
    NotOnThisEngine,
};

struct PreferenceRow {
    const char* name;
    PreferenceRule rule;
};

// Names must match exactly, case included. A row whose rule does nothing still records that the
// preference is known and why it has no effect.
constexpr PreferenceRow kPreferenceRows[] = {
    { "proxy", PreferenceRule::ProxyMode }, // mode "direct": the process's proxy is none (Qt WebEngine follows it), unless a switch names one
    { "enable_do_not_track", PreferenceRule::DoNotTrack }, // the page's request hook adds "DNT: 1"
    { "enable_referrers", PreferenceRule::Referrers }, // on is the engine's own behaviour; off has no Qt setting
    { "enable_a_ping", PreferenceRule::HyperlinkAuditing }, // QWebEngineSettings::HyperlinkAuditingEnabled
    { "browser.enable_spellchecking", PreferenceRule::Spellchecking }, // only with installed dictionaries
    { "webrtc.ip_handling_policy", PreferenceRule::WebRtcIpHandling }, // WebRTCPublicInterfacesOnly
    { "webrtc.multiple_routes_enabled", PreferenceRule::WebRtcUdp }, // folded into the policy above
    { "webrtc.nonproxied_udp_enabled", PreferenceRule::WebRtcUdp }, // folded into the policy above
    { "plugins.run_all_flash_in_allow_mode", PreferenceRule::NotOnThisEngine }, // Qt WebEngine has no plug-ins
    { "plugins.allow_outdated", PreferenceRule::NotOnThisEngine },
    { "plugins.always_authorize", PreferenceRule::NotOnThisEngine },
};

// A name missing from the table gets the same rule as a known one without a Qt counterpart, so an
// unknown preference is ignored and never an error.
PreferenceRule ruleFor(const QString& name)
{
    for (const PreferenceRow& row : kPreferenceRows) {
        if (name == QLatin1String(row.name))
            return row.rule;
    }
    return PreferenceRule::NotOnThisEngine;
}

// Proxy switches on the engine's command line: as in the engine, they weigh more than the
// preference, so an administrator's proxy is used.
bool proxySwitchGiven()
{
    static const char* const kProxySwitches[] = { "--proxy-server=", "--proxy-pac-url=", "--proxy-auto-detect" };
    const QStringList arguments = QCoreApplication::arguments();
    for (const QString& argument : arguments) {
        // Compared as prefixes because the first two switches carry their value after the equals
        // sign: "--proxy-server=host:80" matches, while "--proxy-server" alone does not.
        for (const char* name : kProxySwitches) {
            if (argument.startsWith(QLatin1String(name)))
                return true;
        }
    }
    return false;
}

// Spell-check dictionaries (".bdic") where Qt WebEngine looks for them, by language name.
QStringList installedDictionaries()
{
    // Folders are searched in this order: the environment's, the one beside the executable, then
    // Qt's data folder. One that does not exist simply lists no files.
    QStringList folders;
    const QByteArray fromEnvironment = qgetenv("QTWEBENGINE_DICTIONARIES_PATH");
    if (!fromEnvironment.isEmpty())
        folders.append(QFile::decodeName(fromEnvironment));
    folders.append(ExecutableFolder() + QStringLiteral("qtwebengine_dictionaries"));
    folders.append(QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/qtwebengine_dictionaries"));
    QStringList languages;
    for (const QString& folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList({ QStringLiteral("*.bdic") }, QDir::Files);
        for (const QFileInfo& file : files) {
            // The same dictionary may lie in several folders: "de.bdic" found twice gives "de"
            // once, in the place of its first find.
            if (!languages.contains(file.completeBaseName()))
                languages.append(file.completeBaseName());
        }
    }
    return languages;
}
} // namespace

QtPagePreferences ApplyPreferences(const QVariantMap& preferences, QWebEngineProfile* profile,
                                   QWebEngineSettings* settings)
{
    QtPagePreferences page;
    for (auto it = preferences.cbegin(); it != preferences.cend(); ++it) {
        const QVariant& value = it.value();
        switch (ruleFor(it.key())) {
        case PreferenceRule::ProxyMode:
            // A value that is not a map yields an empty mode and changes nothing, as does any mode
            // but "direct". The proxy set here belongs to the whole process, so it also reaches
            // browsers made earlier.
            if (value.toMap().value(QStringLiteral("mode")).toString() == QLatin1String("direct") && !proxySwitchGiven()) {
                QNetworkProxyFactory::setUseSystemConfiguration(false);
                QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
            }
            break;
        case PreferenceRule::DoNotTrack:
            page.doNotTrack = value.toBool();
            break;
        case PreferenceRule::Referrers:
            break;
        case PreferenceRule::HyperlinkAuditing:
            settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, value.toBool());
            break;
        case PreferenceRule::Spellchecking:
            // Without dictionaries the profile keeps the state it had. The profile may be shared,
            // so the last browser created decides for it.
            if (value.toBool()) {
                const QStringList languages = installedDictionaries();
                if (!languages.isEmpty()) {
                    profile->setSpellCheckLanguages(languages);
                    profile->setSpellCheckEnabled(true);
                }
            } else {
                profile->setSpellCheckEnabled(false);
            }
            break;
        case PreferenceRule::WebRtcIpHandling:
            // Either of these two policies turns the setting on; any other value, an empty one
            // included, turns it off.
            settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly,
                                   value.toString() == QLatin1String("disable_non_proxied_udp")
                                       || value.toString() == QLatin1String("default_public_interface_only"));
            break;
        case PreferenceRule::WebRtcUdp:
        case PreferenceRule::NotOnThisEngine:
            break;
        }
    }
    return page;
}
