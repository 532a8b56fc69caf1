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
    EXPECT_EQ(ConfigPathFor("/opt/client/quelmarsaas"), "/opt/client/config.ini");
    EXPECT_EQ(ConfigPathFor("/opt/client/"), "/opt/client/config.ini");
    EXPECT_EQ(ConfigPathFor("/quelmarsaas"), "/config.ini");
    EXPECT_EQ(ConfigPathFor("quelmarsaas"), "config.ini");
    EXPECT_EQ(ConfigPathFor(""), "config.ini");
}

TEST(StartAddress, TradeGoesInUnchanged)
{
    EXPECT_STREQ(PrimaryApiHost(), site::kServiceHosts[0]);
    const std::string head = std::string("http://") + site::kServiceHosts[0] + "/regsaas?fromplat=cef4_win32&trade=";
    EXPECT_EQ(StartAddressFor("retail"), head + "retail&autorefresh=1");
    EXPECT_EQ(StartAddressFor(""), head + "&autorefresh=1");
    EXPECT_EQ(StartAddressFor(" a b&c=d#e%zz\xE5\x95\x86"), head + " a b&c=d#e%zz\xE5\x95\x86&autorefresh=1");
}

TEST(StartAddress, BuiltFromTheConfigBesideTheExecutable)
{
    char pattern[] = "/tmp/start_address_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string exe = dir + "/quelmarsaas";

    BuildStartURL(exe);
    EXPECT_EQ(StartURL, StartAddressFor("")) << "no config.ini";

    std::ofstream(dir + "/config.ini", std::ios::binary) << "; client settings\r\n[Setting]\r\nTrade = \"catering\"\r\n";
    BuildStartURL(exe);
    EXPECT_EQ(StartURL, StartAddressFor("catering"));

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

} // namespace
