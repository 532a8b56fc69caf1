#include "site/start_address.h"

#include "service_hosts.h"
#include "site/ini_reader.h"

// Main thread only: written once when the window is created.
std::string StartURL;

const char* PrimaryApiHost()
{
    return site::kServiceHosts[0];
}

std::string ConfigPathFor(const std::string& exePath)
{
    const std::size_t slash = exePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : exePath.substr(0, slash + 1);
    return folder + "config.ini";
}

std::string StartAddressFor(const std::string& trade)
{
    return std::string("http://") + PrimaryApiHost() + "/regsaas?fromplat=cef4_win32&trade=" + trade + "&autorefresh=1";
}

void BuildStartURL(const std::string& exePath)
{
    StartURL = StartAddressFor(ReadIniValue(ConfigPathFor(exePath), "setting", "trade"));
}
