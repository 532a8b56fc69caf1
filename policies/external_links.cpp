/*
 * Sorts an address by its scheme into what the engine loads, what is refused and what may go to a
 * desktop program, and reads that program's display name from its desktop entry. The decision
 * works only on the facts passed in, so the caller looks up the program and any earlier allowance
 * first. Schemes are compared exactly against lower-case tables, which is why they are normalized
 * before any lookup. A scheme found in neither table counts as a desktop one.
 */
#include "policies/external_links.h"

#include "site/ascii.h"

#include <algorithm>
#include <sstream>

namespace {

// What the engine loads itself, where it lets a page go there at all.
constexpr const char* kWebSchemes[] = {
    "http", "https", "ws", "wss", // the web
    "about", "data", "blob", "javascript", // the engine's own documents, and script
};

// Never reached from a page, and never handed to the desktop.
constexpr const char* kClosedSchemes[] = {
    "file", // the user's files
    "filesystem", // the engine's sandboxed files
    "qrc", // the client's own resources (Qt's resource system)
    "quelmarsaas-print", // the client's own print requests
    "chrome", "chrome-error", "chrome-extension", "chrome-untrusted", "devtools", "view-source", // the engine's
};

bool listed(const std::string& scheme, const char* const* begin, const char* const* end)
{
    return std::any_of(begin, end, [&](const char* name) { return scheme == name; });
}

} // namespace

std::string SchemeOfAddress(const std::string& address)
{
    const std::size_t colon = address.find(':');
    // A scheme starts with a letter, so "1x:y" has none; "a/b:c" passes here but fails on its
    // slash in the loop below.
    if (colon == std::string::npos || colon == 0 || !IsAsciiLetter(address[0]))
        return std::string();
    const std::string scheme = address.substr(0, colon);
    for (const char c : scheme) {
        if (!IsAsciiLetterOrDigit(c) && c != '+' && c != '-' && c != '.')
            return std::string();
    }
    return AsciiLower(scheme);
}

bool IsClientOwnScheme(const std::string& scheme)
{
    // kClosedSchemes names these two as well, and IsPageReachableScheme reads only that table: a
    // new client scheme belongs in both places.
    return IsClientResourceScheme(scheme) || scheme == "quelmarsaas-print";
}

bool IsClientResourceScheme(const std::string& scheme)
{
    return scheme == "qrc";
}

bool IsPageReachableScheme(const std::string& scheme)
{
    return !scheme.empty() && !listed(scheme, std::begin(kClosedSchemes), std::end(kClosedSchemes));
}

ExternalLinkDecision DecideExternalLink(const ExternalLinkFacts& facts)
{
    // The added colon lets a bare scheme go through the address parser: "MAILTO" becomes "mailto",
    // and a malformed one becomes empty, which is refused next.
    const std::string scheme = SchemeOfAddress(facts.scheme + ":");
    if (!IsPageReachableScheme(scheme))
        return ExternalLinkDecision::Refuse;
    if (listed(scheme, std::begin(kWebSchemes), std::end(kWebSchemes)))
        return ExternalLinkDecision::Web;
    if (!facts.programKnown)
        return ExternalLinkDecision::Drop;
    // Tested before alwaysAllowed, so a page outside the service is asked about each time, even if
    // that fact is set.
    if (!facts.servicePage)
        return ExternalLinkDecision::Ask;
    return facts.alwaysAllowed ? ExternalLinkDecision::Open : ExternalLinkDecision::AskOfferingAlways;
}

bool ExternalLinkAllowances::allowed(const std::string& site, const std::string& scheme) const
{
    return m_allowed.count({ site, scheme }) > 0;
}

void ExternalLinkAllowances::allow(const std::string& site, const std::string& scheme)
{
    m_allowed.insert({ site, scheme });
}

std::string DesktopEntryName(const std::string& entry, const std::string& language)
{
    const std::string shortLanguage = language.substr(0, language.find('_'));
    std::string plain;
    std::string regional;
    std::string general;
    bool inEntry = false;
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Other groups can carry a Name of their own, so any other header ends the reading.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inEntry || equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        std::string value = line.substr(equals + 1);
        // A value of blanks only becomes empty, as erase then gets npos as its count.
        value.erase(0, value.find_first_not_of(' '));
        if (key == "Name")
            plain = value;
        else if (!language.empty() && key == "Name[" + language + "]")
            regional = value;
        else if (!shortLanguage.empty() && key == "Name[" + shortLanguage + "]")
            general = value;
    }
    // An empty translation counts as absent and falls through to the next name.
    return !regional.empty() ? regional : !general.empty() ? general : plain;
}
