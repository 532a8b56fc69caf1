// Whether a page is the service's: a page shown from any other host is named to the user, as an
// installed web application names a page that has left its scope.
#pragma once

#include <string>

// The host of an address when it is not one of the sixteen service hosts: lower case, without
// user information, port or a closing dot. Empty for a service host and for an address without a
// host (about:, data:, file:). A blob: or filesystem: address counts by the address inside it.
std::string OutsideServiceHost(const std::string& url);

// True when the address has a host and it is one of the sixteen service hosts (a blob: or
// filesystem: address by the address inside it).
bool IsServiceAddress(const std::string& url);
