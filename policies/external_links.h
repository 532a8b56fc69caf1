// Links and scripts that lead out of the web to a program of the desktop (mailto:, tel:, a
// messenger's or an office program's own scheme): nothing starts unasked. The engine lets such an
// address go to the desktop only on a click; the client then asks the user, naming the site and
// the program, and a service page's question may be answered for the rest of the run. Addresses
// of the engine's own and of the client's own never leave the client, nor do local files.
#pragma once

#include <set>
#include <string>
#include <utility>

enum class ExternalLinkDecision {
    Web, // an address of the web or of the engine's own: the engine's to load, not the desktop's
    Refuse, // never a place a page may go: local files, the engine's and the client's own schemes
    Drop, // no program for it on the desktop: nothing happens and nothing is shown
    Ask, // the question, and the program only on 打开
    AskOfferingAlways, // the same, with "始终允许 <site> 打开此类链接" (a page of the service)
    Open, // allowed for this site and scheme for the run: the program at once
};

struct ExternalLinkFacts {
    std::string scheme; // of the address, as it came
    bool servicePage = false; // the document that asks is the service's
    bool programKnown = false; // the desktop names a program for the scheme
    bool alwaysAllowed = false; // the user allowed this site this scheme for the run
};

// The scheme of an address, lower case; empty when it has none that is well formed.
std::string SchemeOfAddress(const std::string& address);

// The client's own schemes (Qt's resources, its print requests): no page goes there.
bool IsClientOwnScheme(const std::string& scheme);
// The client's own resources (Qt's resource system): no page loads anything of them either (its
// print requests are asked for by the client's own script in the page).
bool IsClientResourceScheme(const std::string& scheme);

// Whether a page may go to an address of this scheme at all (false for file: and the engine's and
// the client's own), whatever the desktop offers for it.
bool IsPageReachableScheme(const std::string& scheme);

ExternalLinkDecision DecideExternalLink(const ExternalLinkFacts& facts);

// What the user allowed for the run with "始终允许": site and scheme, both lower case. Main thread.
class ExternalLinkAllowances {
public:
    bool allowed(const std::string& site, const std::string& scheme) const;
    void allow(const std::string& site, const std::string& scheme);

private:
    std::set<std::pair<std::string, std::string>> m_allowed;
};

// The name a desktop entry gives its program ("Name[zh_CN]=", then "Name[zh]=", then "Name="), in
// its "[Desktop Entry]" group; empty when it has none. `language` as in "zh_CN".
std::string DesktopEntryName(const std::string& entry, const std::string& language);
