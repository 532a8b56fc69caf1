// The login box's words for each kind of asker.
#include "policies/login_box_text.h"

#include <gtest/gtest.h>

namespace {

// The site line and the password warning are decided independently. The service on http gets only
// the warning, another site on https only the site line, another site on http both, and the proxy
// row neither.
TEST(LoginBoxText, TheAskerAsItIsReachedWhetherItIsTheServiceAndWhetherThePasswordIsPlain)
{
    const std::string outside = kLoginBoxOutsideService;
    const std::string plain = kLoginBoxPlainText;
    // Port -1 adds nothing to the address, and neither does the scheme's own port: 80 disappears
    // on http, but 443 on http is shown. Scheme and host are written in lower case. A host belongs
    // to the service only when the whole name matches, so api.quelmarsaas.example.evil.example is
    // still an outsider. The proxy row has an empty scheme, and its host is shown without one.
    const struct {
        const char* name;
        LoginAsker asker;
        std::string who;
        std::string site;
        std::string warning;
    } cases[] = {
        { "a look-alike host as the punycode it is", { "http", "xn--80ak6aa92e.com", -1, false },
          "服务器 http://xn--80ak6aa92e.com 要求登录。", outside, plain },
        { "another site on https", { "https", "files.other.example", -1, false },
          "服务器 https://files.other.example 要求登录。", outside, "" },
        { "a port of its own", { "https", "files.other.example", 8443, false },
          "服务器 https://files.other.example:8443 要求登录。", outside, "" },
        { "the scheme's own port left out", { "http", "files.other.example", 80, false },
          "服务器 http://files.other.example 要求登录。", outside, plain },
        { "https's port on http is named", { "http", "files.other.example", 443, false },
          "服务器 http://files.other.example:443 要求登录。", outside, plain },
        { "the service on https", { "https", "api.quelmarsaas.example", -1, false },
          "服务器 https://api.quelmarsaas.example 要求登录。", "", "" },
        { "the service on http, told the truth", { "http", "api.quelmarsaas.example", -1, false },
          "服务器 http://api.quelmarsaas.example 要求登录。", "", plain },
        { "a service host in capitals", { "HTTPS", "API.Quelmarsaas.Example", -1, false },
          "服务器 https://api.quelmarsaas.example 要求登录。", "", "" },
        { "the service's name inside another", { "https", "api.quelmarsaas.example.evil.example", -1, false },
          "服务器 https://api.quelmarsaas.example.evil.example 要求登录。", outside, "" },
        { "an address", { "http", "127.0.0.1", 9000, false }, "服务器 http://127.0.0.1:9000 要求登录。", outside, plain },
        { "an IPv6 address", { "https", "[::1]", 8443, false }, "服务器 https://[::1]:8443 要求登录。", outside, "" },
        { "a proxy", { "", "proxy.corp.example", -1, true }, "代理服务器 proxy.corp.example 要求登录。", "", "" },
    };
    for (const auto& c : cases) {
        // The three checks below do not name the case themselves, so the trace tells which row
        // failed.
        SCOPED_TRACE(c.name);
        // All three texts come from one call, so they describe the same asker.
        const LoginBoxWording wording = LoginBoxWordingFor(c.asker);
        EXPECT_EQ(wording.asker, c.who);
        EXPECT_EQ(wording.site, c.site);
        EXPECT_EQ(wording.warning, c.warning);
    }
}

} // namespace
