#include "site/registrable_domain.h"

#include <gtest/gtest.h>

namespace {

TEST(RegistrableDomain, TheRegisteredPartOfAHostIsItsPublicSuffixAndOneLabelMore)
{
    // A few rules of each kind, as the list writes them.
    const PublicSuffixRules rules("// comment\n\ncom\nuk\nco.uk\n*.ck\n!www.ck\n  jp \t// kept\r\nGitHub.io\n");
    const PublicSuffixRules none;
    struct Case {
        const char* host;
        const PublicSuffixRules& rules;
        const char* domain;
    };
    const Case cases[] = {
        { "login.secure-service.evil.test", rules, "evil.test" }, // not listed: the default rule
        { "a.b.example.com", rules, "example.com" },
        { "www.shop.co.uk", rules, "shop.co.uk" },
        { "co.uk", rules, "co.uk" }, // a suffix itself
        { "a.b.foo.ck", rules, "b.foo.ck" }, // *.ck: foo.ck is a suffix
        { "a.www.ck", rules, "www.ck" }, // !www.ck
        { "x.y.jp", rules, "y.jp" },
        { "me.github.io", rules, "me.github.io" }, // rules are compared in lower case
        { "evil.test", rules, "evil.test" },
        { "localhost", rules, "localhost" },
        { "127.0.0.1", rules, "127.0.0.1" },
        { "[::1]", rules, "[::1]" },
        { "a.b.shop.co.uk", none, "co.uk" }, // without the list: the last two labels
        { "api.evil.prod", none, "evil.prod" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegistrableDomain(c.host, c.rules), c.domain) << c.host;
}

} // namespace
