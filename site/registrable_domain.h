// The part of a host name that someone registered ("evil.test" of "login.secure.evil.test"): what
// a user must see of a host to know whose it is. Read against the public suffix list (the rules
// of which names anyone may register under: "com", "co.uk", "*.ck" with "!www.ck").
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

// The list's rules, as the list's text gives them. Read once; then only read.
class PublicSuffixRules {
public:
    PublicSuffixRules() = default;
    // The list's text: a rule a line, comments ("//") and blank lines skipped.
    explicit PublicSuffixRules(std::string_view listText);
    bool empty() const { return m_rules.empty() && m_wildcards.empty() && m_exceptions.empty(); }

    // The public suffix of a host in lower case: the longest rule that matches, or its last label
    // when none does (the list's default rule "*").
    std::string suffixOf(const std::string& host) const;

private:
    std::unordered_set<std::string> m_rules; // "co.uk"
    std::unordered_set<std::string> m_wildcards; // "ck" for "*.ck"
    std::unordered_set<std::string> m_exceptions; // "www.ck" for "!www.ck"
};

// The host's registrable domain: its public suffix and the label before it. The whole host for an
// IP address, a host of one label, or a host that is a public suffix itself.
std::string RegistrableDomain(const std::string& host, const PublicSuffixRules& rules);
