/*
 * Checks how the first page's address is built from a trade value kept in config.ini beside the
 * executable. The path is derived from the executable's path, the value is read and
 * percent-encoded, and the result is stored in the global StartURL. The last test runs the whole
 * chain on real files in a temporary directory, while the others check single steps on plain
 * strings.
 */
#include "site/ini_reader.h"
#include "site/start_address.h"

#include "service_hosts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

TEST(StartAddress, ConfigPathIsBesideTheExecutable)
{
    // Everything after the last slash is replaced, so a path ending in a slash counts as the
    // directory itself. Without a slash the result is relative and resolves against the working
    // directory.
    EXPECT_EQ(ConfigPathFor("/opt/client/quelmarsaas"), "/opt/client/config.ini");
    EXPECT_EQ(ConfigPathFor("/opt/client/"), "/opt/client/config.ini");
    EXPECT_EQ(ConfigPathFor("/quelmarsaas"), "/config.ini");
    EXPECT_EQ(ConfigPathFor("quelmarsaas"), "config.ini");
    EXPECT_EQ(ConfigPathFor(""), "config.ini");
}

TEST(StartAddress, TradeGoesInAsOneQueryValue)
{
    EXPECT_STREQ(PrimaryApiHost(), site::kServiceHosts[0]);
    // The trade value sits between two fixed parameters, so a raw & or # in it would change what
    // follows.
    const std::string head = std::string("http://") + site::kServiceHosts[0] + "/regsaas?fromplat=cef4_win32&trade=";
    struct Case {
        const char* trade;
        const char* encoded;
    };
    // Bytes other than ASCII letters, digits and "-._~" become % and two upper-case hex digits. A
    // blank turns into %20, not +, and a real plus into %2B, so the two stay distinct.
    const Case cases[] = {
        { "retail", "retail" },
        { "", "" },
        { "Aa0-._~", "Aa0-._~" }, // unreserved: as they are
        { "A&x=1#f", "A%26x%3D1%23f" }, // no new parameter, no fragment: autorefresh stays
        { " a b+c", "%20a%20b%2Bc" }, // a blank and a plus read back as themselves
        { "100%", "100%25" },
        { "?/:@!$'()*,;[]", "%3F%2F%3A%40%21%24%27%28%29%2A%2C%3B%5B%5D" },
        { "\xE5\x95\x86", "%E5%95%86" }, // UTF-8, byte by byte
        { "a\r\nb\t", "a%0D%0Ab%09" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trade);
        EXPECT_EQ(QueryValueEncoded(c.trade), c.encoded);
        EXPECT_EQ(StartAddressFor(c.trade), head + c.encoded + "&autorefresh=1");
    }
}

TEST(StartAddress, BuiltFromTheConfigBesideTheExecutable)
{
    char pattern[] = "/tmp/start_address_XXXXXX";
    // mkdtemp writes the final name into pattern, so the test has to stop here if it fails; the
    // lines below would otherwise work on a directory that does not exist.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string exe = dir + "/quelmarsaas";

    BuildStartURL(exe);
    EXPECT_EQ(StartURL, StartAddressFor("")) << "no config.ini";

    // The unnamed stream is closed at the end of this statement, so the text is on disk before it
    // is read. Section and key differ in case from the names looked up below, and the quotes and
    // CRLF must not reach the value.
    std::ofstream(dir + "/config.ini", std::ios::binary) << "; client settings\r\n[Setting]\r\nTrade = \"catering\"\r\n";
    testing::internal::CaptureStderr();
    BuildStartURL(exe);
    EXPECT_EQ(StartURL, StartAddressFor("catering"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A value longer than the reader takes loses its end, and the user is told.
    std::ofstream(dir + "/config.ini", std::ios::binary) << "[setting]\ntrade=" << std::string(3000, 'T') << "\n";
    // Each capture has to be collected before the next begins, since GoogleTest allows one stderr
    // capture at a time.
    testing::internal::CaptureStderr();
    BuildStartURL(exe);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(StartURL, StartAddressFor(std::string(kMaxIniValueBytes, 'T')));
    EXPECT_NE(told.find(dir + "/config.ini"), std::string::npos) << told;
    EXPECT_NE(told.find("2047"), std::string::npos) << told;
    bool cut = true;
    EXPECT_EQ(ReadIniValue(dir + "/config.ini", "setting", "trade", &cut).size(), kMaxIniValueBytes);
    EXPECT_TRUE(cut);
    // cut is still true from the read above, so this also shows that the reader resets it when the
    // key is absent.
    EXPECT_EQ(ReadIniValue(dir + "/config.ini", "setting", "missing", &cut), "");
    EXPECT_FALSE(cut);

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

} // namespace
