/*
 * Words the login box from the asker's address. LoginBoxWordingFor names the asker through
 * LoginOrigin, then judges a server's host and scheme separately, so the site label and the
 * warning can appear together. A proxy returns before either is set.
 */
#include "policies/login_box_text.h"

#include "policies/media_permission.h"

#include <algorithm>

namespace {
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return text;
}

int defaultPort(const std::string& scheme)
{
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    return -1;
}
} // namespace

std::string LoginOrigin(const LoginAsker& asker)
{
    const std::string scheme = lower(asker.scheme);
    std::string origin = scheme.empty() ? lower(asker.host) : scheme + "://" + lower(asker.host);
    // https with 443 shows no port, with 8443 it shows ":8443". An unknown scheme's default is -1,
    // so any port it names is shown.
    if (asker.port >= 0 && asker.port != defaultPort(scheme))
        origin += ":" + std::to_string(asker.port);
    return origin;
}

LoginBoxWording LoginBoxWordingFor(const LoginAsker& asker)
{
    LoginBoxWording wording;
    if (asker.proxy) {
        // The proxy is the one the user or the administrator named: not a site.
        wording.asker = "代理服务器 " + LoginOrigin(asker) + " 要求登录。";
        return wording;
    }
    wording.asker = "服务器 " + LoginOrigin(asker) + " 要求登录。";
    const std::string scheme = lower(asker.scheme);
    // A service host reached by another scheme still counts as outside.
    if (!((scheme == "http" || scheme == "https") && IsServiceHost(asker.host)))
        wording.site = kLoginBoxOutsideService;
    if (scheme == "http")
        wording.warning = kLoginBoxPlainText;
    return wording;
}
