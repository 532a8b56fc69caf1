#include "site/registrable_domain.h"

#include "site/ascii.h"

#include <algorithm>

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && IsAsciiSpace(text.front()))
        text.remove_prefix(1);
    // A rule ends at the first blank.
    const std::size_t blank = text.find_first_of(" \t\r");
    return text.substr(0, blank);
}

bool isAddress(const std::string& host)
{
    if (!host.empty() && host.front() == '[')
        return true; // IPv6, as the address gives it
    return !host.empty()
        && std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

} // namespace

PublicSuffixRules::PublicSuffixRules(std::string_view listText)
{
    std::size_t start = 0;
    while (start < listText.size()) {
        std::size_t end = listText.find('\n', start);
        if (end == std::string_view::npos)
            end = listText.size();
        const std::string_view rule = trimmed(listText.substr(start, end - start));
        start = end + 1;
        if (rule.empty() || rule.substr(0, 2) == "//")
            continue;
        // The list's rules for names in other scripts are UTF-8: only ASCII letters fold.
        const std::string text = AsciiLower(rule);
        if (text.front() == '!')
            m_exceptions.insert(text.substr(1));
        else if (text.rfind("*.", 0) == 0)
            m_wildcards.insert(text.substr(2));
        else
            m_rules.insert(text);
    }
}

std::string PublicSuffixRules::suffixOf(const std::string& host) const
{
    // From the whole host down to its last label: the first (longest) that a rule names.
    for (std::size_t start = 0; start < host.size();) {
        const std::string candidate = host.substr(start);
        const std::size_t dot = candidate.find('.');
        const std::string parent = dot == std::string::npos ? std::string() : candidate.substr(dot + 1);
        if (m_exceptions.count(candidate))
            return parent; // "!www.ck": www.ck is registrable, its suffix is "ck"
        if (m_rules.count(candidate))
            return candidate;
        if (!parent.empty() && m_wildcards.count(parent))
            return candidate;
        if (dot == std::string::npos)
            return candidate; // the default rule: the last label
        start += dot + 1;
    }
    return host;
}

std::string RegistrableDomain(const std::string& host, const PublicSuffixRules& rules)
{
    if (isAddress(host) || host.find('.') == std::string::npos)
        return host;
    const std::string suffix = rules.suffixOf(host);
    if (suffix.size() >= host.size())
        return host;
    // The label before the suffix, and the suffix.
    const std::string before = host.substr(0, host.size() - suffix.size() - 1);
    const std::size_t dot = before.rfind('.');
    return (dot == std::string::npos ? before : before.substr(dot + 1)) + "." + suffix;
}
