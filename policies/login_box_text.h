// The login box's words: who asks, named as the engine reaches it (the host encoded as it is
// resolved, so a look-alike name shows as the punycode it is), whether that is the service, and
// whether the password would travel in the clear. The server's own description (its realm) is not
// shown: it is the asker's free text and could claim to be anyone.
#pragma once

#include <string>

inline constexpr const char* kLoginBoxOutsideService = "外部网站";
inline constexpr const char* kLoginBoxPlainText = "此连接不安全，密码将以明文发送";

struct LoginAsker {
    std::string scheme; // of the address that asks ("http", "https"); not known for a proxy
    std::string host; // encoded: punycode, lower case, an IPv6 address in brackets
    int port = -1; // -1 when the address names none
    bool proxy = false;
};

struct LoginBoxWording {
    std::string asker; // "服务器 http://xn--80ak6aa92e.com 要求登录。"
    std::string site; // kLoginBoxOutsideService for a server outside the service, else empty
    std::string warning; // kLoginBoxPlainText on plain http, else empty
};

// scheme://host, with ":port" when the port is not the scheme's own.
std::string LoginOrigin(const LoginAsker& asker);

LoginBoxWording LoginBoxWordingFor(const LoginAsker& asker);
