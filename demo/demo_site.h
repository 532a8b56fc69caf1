// The demo service: a start page that shows what the client sent and leads to each behaviour a
// person wants to try, and the pages and files those links reach. Built on the end-to-end
// harness's loopback servers, so the demo answers the way the tests' servers do.
#pragma once

#include "loopback_server.h"
#include "policies/html_text.h"

#include <functional>
#include <string>
#include <vector>

namespace demo {

struct SiteOptions {
    int httpsPort = 0; // the certificate-error link points there
    int slowStartMs = 0; // the first start page is held back this long, so the loading overlay can be seen
};

// Receives one line per event: "REQUEST <method> <host> <target>", "HOLD <path> <ms>",
// "LOADED <host> <page>". Called on the servers' worker threads.
using EventLog = std::function<void(const std::string& line)>;

// Text made safe for HTML element content and quoted attribute values.
using ::EscapeHtml;
// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX, for a query value.
std::string PercentEncode(const std::string& text);
// A one-page PDF showing the lines in Helvetica; bytes outside printable ASCII show as '?'.
std::string MakePdf(const std::vector<std::string>& lines);

// The service's pages on the HTTP server every mapped service host reaches.
void ServeSite(e2e::LoopbackServer& http, const SiteOptions& options, EventLog log);
// The page behind the self-signed certificate; seeing it means the certificate was accepted.
void ServeCertificatePage(e2e::LoopbackServer& https, EventLog log);

} // namespace demo
