/*
 * Builds the address the client opens first and keeps it in StartURL. BuildStartURL finds
 * config.ini from the executable's path, reads the trade code, encodes it and puts it into a fixed
 * query on the primary host.
 */
#include "site/start_address.h"

#include "service_hosts.h"
#include "site/ini_reader.h"

#include <cstdio>

// Main thread only: written once when the window is created.
std::string StartURL;

const char* PrimaryApiHost()
{
    return site::kServiceHosts[0];
}

std::string ConfigPathFor(const std::string& exePath)
{
    // "/opt/app/client" gives "/opt/app/config.ini"; a path without a slash gives plain
    // "config.ini", relative to the working directory.
    const std::size_t slash = exePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : exePath.substr(0, slash + 1);
    return folder + "config.ini";
}

std::string QueryValueEncoded(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        // Spelled out as ranges so that the locale has no say, as it would with std::isalnum.
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
            || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            encoded.push_back(ch);
        } else {
            encoded.push_back('%');
            // The byte must be unsigned here, or a negative char would index outside the table.
            // 0xC3 becomes "%C3" and "&" becomes "%26".
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

std::string StartAddressFor(const std::string& trade)
{
    return std::string("http://") + PrimaryApiHost() + "/regsaas?fromplat=cef4_win32&trade=" + QueryValueEncoded(trade)
        + "&autorefresh=1";
}

void BuildStartURL(const std::string& exePath)
{
    const std::string config = ConfigPathFor(exePath);
    bool cut = false;
    StartURL = StartAddressFor(ReadIniValue(config, "setting", "trade", &cut));
    if (cut)
        std::fprintf(stderr, "quelmarsaas: the trade code in %s is longer than %zu bytes; only its first %zu are used.\n",
                     config.c_str(), kMaxIniValueBytes, kMaxIniValueBytes);
}
