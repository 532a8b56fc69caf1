// Whether a page is the service's: a page shown from any other host is named to the user, as an
// installed web application names a page that has left its scope.
#pragma once

#include <string>

// The host of an address when it is not one of the sixteen service hosts: lower case, without
// user information, port or a closing dot. Empty for a service host and for an address without a
// host (about:, data:, file:). A blob: or filesystem: address counts by the address inside it.
std::string OutsideServiceHost(const std::string& url);

// Where an address of the form scheme://[user@]host[:port][/...] points: its scheme and host in
// lower case (an IPv6 host keeps its brackets, a closing dot goes) and its port, -1 when the
// address names none. A blob: or filesystem: address counts by the address inside it; an address
// without a host gives an empty host.
struct AddressAuthority {
    std::string scheme;
    std::string host;
    int port = -1;
};
AddressAuthority AuthorityOf(const std::string& url);

// The host of an address: lower case, without user information, port or a closing dot; an IPv6
// address in brackets. Empty for an address without one (about:, data:, file:). A blob: or
// filesystem: address gives the host of the address inside it.
std::string HostOfAddress(const std::string& url);

// Whether the address is a page of the service: http or https on one of the sixteen service hosts
// (any port). A blob: or filesystem: address counts by the address inside it; about:, data:,
// file: and every other scheme are not the service's.
bool IsServiceAddress(const std::string& url);

// The engine switch that gives the service's origins (http and https on each of the sixteen
// hosts) renderer processes of their own: a page of any other site, a frame in a service page
// among them, never runs in a service page's process.
std::string ServiceIsolationSwitch();
