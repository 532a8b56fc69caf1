#include "policies/external_links.h"
#include "policies/switch_policy.h"
#include "site/ascii.h"
#include "site/failover.h"
#include "site/registrable_domain.h"
#include "site/service_scope.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The application's locale as a Turkish user's session sets it: its 8-bit form, where the C
// library's case and character classes differ most from ASCII ('I' lowers to the dotless 'ı',
// 0xFD; 'Ç' is a letter). Made with localedef into a folder of the test's own, as few machines
// have it generated.
class UnderTurkishLocale : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quelmarsaas-locale-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        const std::string make = "localedef -i tr_TR -f ISO-8859-9 '" + m_folder + "/tr_TR.ISO-8859-9' >/dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0) << "the locales package (scripts/install-deps.sh) gives localedef its sources";
        ::setenv("LOCPATH", m_folder.c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, "tr_TR.ISO-8859-9"), nullptr);
        // The fault the ASCII helpers are for is there to be made.
        ASSERT_NE(std::tolower('I'), 'i');
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::string m_folder;
};

TEST_F(UnderTurkishLocale, OnlyAsciiLettersFoldAndOnlyAsciiCountsAsLetterOrSpace)
{
    struct Case {
        std::string text;
        std::string lowered;
    };
    const Case cases[] = {
        { "LINUX", "linux" },
        { "HTTPS://API.EXAMPLE/PATH?ID=7", "https://api.example/path?id=7" },
        { "Print-Color-Mode", "print-color-mode" },
        // Next to A and Z: nothing folds.
        { "@[`{", "@[`{" },
        // Latin-5 'İ' and 'Ç', UTF-8 'İ': bytes above 0x7F stay as they are.
        { "\xDD\xC7", "\xDD\xC7" },
        { "\xC4\xB0STANBUL", "\xC4\xB0stanbul" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AsciiLower(c.text), c.lowered);
        EXPECT_TRUE(EqualsIgnoringAsciiCase(c.text, c.lowered));
    }
    EXPECT_FALSE(EqualsIgnoringAsciiCase("I", "\xFD"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("http", "https"));
    EXPECT_TRUE(StartsWithIgnoringAsciiCase("HTTPS://x", "https://"));
    EXPECT_FALSE(StartsWithIgnoringAsciiCase("http:/", "http://"));

    EXPECT_TRUE(IsAsciiLetterOrDigit('I'));
    EXPECT_TRUE(IsAsciiLetterOrDigit('7'));
    EXPECT_FALSE(IsAsciiLetterOrDigit('\xE7')) << "a letter in this locale, not in a scheme";
    EXPECT_FALSE(IsAsciiLetterOrDigit('-'));
    for (char c : std::string(" \t\n\v\f\r"))
        EXPECT_TRUE(IsAsciiSpace(c)) << int(c);
    EXPECT_FALSE(IsAsciiSpace('\xA0'));
    EXPECT_FALSE(IsAsciiSpace('x'));
}

TEST_F(UnderTurkishLocale, HostsAndSwitchesWithAnIMatchWhateverTheirCase)
{
    // A service host with an 'i' in its name ("api"), written upper case, is still the service.
    std::string host;
    for (int i = 0; i < FailoverRing::kHosts && host.empty(); ++i) {
        if (std::string(FailoverRing::Host(i)).find('i') != std::string::npos)
            host = FailoverRing::Host(i);
    }
    ASSERT_FALSE(host.empty()) << "no service host has an i";
    for (char& c : host)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    EXPECT_TRUE(IsServiceAddress("HTTPS://" + host + "/"));
    EXPECT_EQ(HostOfAddress("HTTP://WIKI.EXAMPLE/"), "wiki.example");
    EXPECT_TRUE(IsAllowedSwitch("--DISABLE-GPU", false));
    // A file: link in capitals is still the closed scheme, and no 8-bit letter makes a scheme.
    EXPECT_EQ(SchemeOfAddress("FILE:///etc/passwd"), "file");
    EXPECT_EQ(SchemeOfAddress("\xE7ttp://x/"), "");
    // A suffix rule in capitals, and one in Cyrillic (UTF-8, "орг.рф"), match as written.
    const std::string cyrillic = "\xD0\xBE\xD1\x80\xD0\xB3.\xD1\x80\xD1\x84";
    const PublicSuffixRules rules("CO.IT\n" + cyrillic + "\n");
    EXPECT_EQ(RegistrableDomain("shop.co.it", rules), "shop.co.it");
    EXPECT_EQ(RegistrableDomain("a.b." + cyrillic, rules), "b." + cyrillic);
}

} // namespace
