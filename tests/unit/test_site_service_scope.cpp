/*
 * Checks how an address is sorted into the service's own pages and everything else, and what host
 * name is shown for the latter. The service hosts are read from the failover ring and spliced into
 * the test addresses, so the cases follow the ring's contents. Many cases put a service host
 * somewhere other than the real host position, where it must not count.
 */
#include "site/failover.h"
#include "site/service_scope.h"

#include <gtest/gtest.h>

namespace {

// An empty result has two meanings, a service host or an address with no host, so it does not by
// itself prove that a page belongs to the service.
TEST(ServiceScope, PagesOutsideTheServiceHostsAreNamedByTheirHostOnly)
{
    // The first and last entries of the ring are used, so a lookup that stops before the end of
    // the list fails here.
    const std::string primary = FailoverRing::Host(0);
    const std::string backup = FailoverRing::Host(FailoverRing::kHosts - 1);
    struct Case {
        std::string url;
        std::string shown;
    };
    const Case cases[] = {
        // Every service host, any case, with port, user information or a closing dot: nothing shown.
        { "http://" + primary + "/regsaas?trade=1", "" },
        { "https://" + backup + "/", "" },
        { "http://" + primary + ":8080/x", "" },
        { "HTTP://" + primary + "/", "" },
        { "http://user:pw@" + primary + "/", "" },
        { "http://" + primary + "./", "" },
        { "blob:http://" + primary + "/0d2c", "" },
        // Any other host: that host, lower case, without path, query, port or user information.
        { "http://example.com/", "example.com" },
        { "https://Example.COM:8443/path?trade=SECRET#f", "example.com" },
        { "http://" + primary + "@evil.example/", "evil.example" },
        { "http://" + primary + ".evil.example/", primary + ".evil.example" },
        { "http://evil.example/?next=http://" + primary + "/", "evil.example" },
        { "http://evil.example#@" + primary, "evil.example" },
        { "http://127.0.0.1:9000/", "127.0.0.1" },
        { "http://[::1]:9000/", "[::1]" },
        { "http://xn--fiq228c.example/", "xn--fiq228c.example" },
        { "blob:https://evil.example/0d2c", "evil.example" },
        // Addresses without a host: nothing shown.
        { "about:blank", "" },
        { "data:text/html,<p>x</p>", "" },
        { "file:///home/user/page.html", "" },
        { "", "" },
        { "not an address", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutsideServiceHost(c.url), c.shown) << c.url;
}

TEST(ServiceScope, OnlyHttpAndHttpsOnAServiceHostAreTheServicesPages)
{
    const std::string primary = FailoverRing::Host(0);
    const std::string backup = FailoverRing::Host(FailoverRing::kHosts - 1);
    // Both scheme and host must match: ws and ftp fail even on a service host. The host is
    // compared whole, so a longer name that starts or ends with a service host is refused. A blob
    // address is judged by the origin inside it.
    const struct {
        std::string url;
        bool service;
    } cases[] = {
        { "http://" + primary + "/regsaas?trade=1", true },
        { "https://" + backup + ":8443/x", true },
        { "HTTPS://" + primary + "./", true },
        { "blob:https://" + primary + "/0d2c", true },
        { "ws://" + primary + "/", false },
        { "ftp://" + primary + "/", false },
        { "http://" + primary + ".evil.example/", false },
        { "http://" + primary + "@evil.example/", false },
        { "http://xn--" + primary + "/", false },
        { "blob:https://evil.example/0d2c", false },
        { "about:blank", false },
        { "data:text/html,http://" + primary + "/", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsServiceAddress(c.url), c.service) << c.url;
    // The host comes back in lower case, without user information or port.
    EXPECT_EQ(HostOfAddress("https://User@Evil.Example:8443/x"), "evil.example");
    EXPECT_EQ(HostOfAddress("about:srcdoc"), "");
}

} // namespace
