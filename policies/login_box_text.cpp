/*
 * Builds the login box's wording from the asker's scheme, host and port; a proxy gets its sentence
 * alone, a server also the site and plain-text checks.
 */
#include "policies/login_box_text.h"

#include "policies/media_permission.h"
#include "site/ascii.h"

namespace {
int defaultPort(const std::string& scheme)
{
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    // Matches no port, so under an empty or other scheme any port given is shown.
    return -1;
}
} // namespace

std::string LoginOrigin(const LoginAsker& asker)
{
    const std::string scheme = AsciiLower(asker.scheme);
    std::string origin = scheme.empty() ? AsciiLower(asker.host) : scheme + "://" + AsciiLower(asker.host);
    // For https, 443 is left out and 8443 gives ":8443"; for http, 443 is shown.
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
    const std::string scheme = AsciiLower(asker.scheme);
    // A service host under any other scheme still counts as outside.
    if (!((scheme == "http" || scheme == "https") && IsServiceHost(asker.host)))
        wording.site = kLoginBoxOutsideService;
    if (scheme == "http")
        wording.warning = kLoginBoxPlainText;
    return wording;
}
