// The clipboard from a page's script on the real engine: a click on a "copy" button of a service
// page writes the clipboard (as the user then reads it with xclip), the same click on another
// site's page does not, and no page reads the clipboard. A copy from script without a click
// writes only for the service's own page, not for another site's page or frame.
#include "e2e_harness.h"
#include "shell_support.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// The whole page is the copy button; it says at its server what became of the write and of a read.
std::string CopyPage(const std::string& title, const std::string& text, const std::string& script = std::string())
{
    return "<html><head><title>" + title + "</title><style>body { margin: 0 } button { width: 100vw; height: 100vh }"
           "</style></head><body><button id=copy>复制</button><script>"
           "document.getElementById('copy').addEventListener('click', () => {"
           "  navigator.clipboard.writeText('" + text + "')"
           "    .then(() => fetch('/wrote'), e => fetch('/write-refused?' + e.name))"
           "    .then(() => navigator.clipboard.readText())"
           "    .then(() => fetch('/read'), e => fetch('/read-refused?' + e.name));"
           "});"
        + kHoverReport + script + "</script></body></html>";
}

TEST_F(ClientTest, AServicePageWritesTheClipboardFromAClickAndOtherSitesDoNot)
{
    ASSERT_TRUE(display->startWindowManager());
    TestAuthority authority(temp->path(), "clipboard");
    ASSERT_TRUE(authority.valid());
    ASSERT_TRUE(authority.trustIn(home));
    // A service host of the second ring and a site of someone else's, both on https.
    const std::string serviceHost = ServiceHosts()[4];
    const std::string otherHost = "files.other.example";
    const CertificateFiles certificate = authority.issue(temp->path(), "server", { serviceHost, otherHost });
    ASSERT_FALSE(certificate.certFile.empty());
    LoopbackServer secure(LoopbackServer::Https(certificate));
    ASSERT_NE(secure.port(), 0);
    PageCue leave(secure, "/leave");
    const std::string leaving = leave.script("location.href = 'https://" + otherHost + "/copy';");
    secure.handle("/copy", [&](const httplib::Request& request, httplib::Response& response) {
        const bool service = request.get_header_value("Host").rfind(serviceHost, 0) == 0;
        response.set_content(service ? CopyPage("Service Copy", "服务单号 A-1", leaving) : CopyPage("Other Copy", "other text"),
                             "text/html; charset=utf-8");
    });
    // The start page sends the user on to the service's https page.
    api->handle(kStartPath, [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("https://" + serviceHost + "/copy");
    });
    const HostRules rules
        = HostRules().map(ServiceHosts()[0], api->port()).map(serviceHost, secure.port()).map(otherHost, secure.port());
    ASSERT_TRUE(startClient({}, &rules));
    const auto xclip = [&] { return display->run({ "xclip", "-o", "-selection", "clipboard" }).output; };

    std::string window = display->waitForWindow("^Service Copy$", 60s);
    ASSERT_FALSE(window.empty()) << clientLog();
    ASSERT_TRUE(ClickPage(*display, window, 300, 300, secure));
    ASSERT_TRUE(secure.waitForRequest([](const RecordedRequest& r) { return r.path == "/wrote" || r.path == "/write-refused"; }, 20s));
    EXPECT_TRUE(secure.waitForRequest([](const RecordedRequest& r) { return r.path == "/wrote"; }, 1s));
    EXPECT_EQ(xclip(), "服务单号 A-1");
    // Reading stays refused, also for the service.
    EXPECT_TRUE(secure.waitForRequest([](const RecordedRequest& r) { return r.path == "/read-refused"; }, 10s));
    EXPECT_TRUE(secure.requestsFor("/read").empty());

    // The service page sends the window on to another site's page: the same click writes nothing.
    leave.give();
    window = display->waitForWindow("^Other Copy$", 30s);
    ASSERT_FALSE(window.empty()) << clientLog();
    secure.clearRequests();
    ASSERT_TRUE(ClickPage(*display, window, 300, 300, secure));
    RecordedRequest refused;
    ASSERT_TRUE(secure.waitForRequest([](const RecordedRequest& r) { return r.path == "/wrote" || r.path == "/write-refused"; },
                                      20s, &refused));
    EXPECT_EQ(refused.target, "/write-refused?NotAllowedError");
    EXPECT_EQ(xclip(), "服务单号 A-1");
    EXPECT_TRUE(secure.requestsFor("/read").empty());
}

// Page script: copy(text) copies as a page's "copy" button does with document.execCommand.
const std::string kCopy = "const copy = text => { const t = document.createElement('textarea'); t.value = text;"
                          "  document.body.appendChild(t); t.select(); const done = document.execCommand('copy');"
                          "  t.remove(); return done; };";

TEST_F(ClientTest, ACopyFromScriptWritesOnlyForTheServicesOwnPage)
{
    const auto xclip = [&] { return display->run({ "xclip", "-o", "-selection", "clipboard" }).output; };
    PageCue leave(*api, "/leave");
    PageCue back(*api, "/back");
    // The service's page copies from a timer, then goes to another site's page, which does the same.
    api->page(kStartPath, "<html><head><title>Service</title></head><body><script>" + kCopy
                              + "addEventListener('load', () => setTimeout(() => fetch('/copied?service=' + copy('服务单号 A-1')), 300));"
                              + leave.script("location.href = 'http://evil.test/copy';") + "</script></body></html>");
    api->page("/copy", "<html><head><title>Other</title></head><body><script>" + kCopy
                           + "addEventListener('load', () => setTimeout(() => fetch('/copied?other=' + copy('other page')), 300));"
                           + back.script("location.href = 'http://api.quelmarsaas.example/framed';") + "</script></body></html>");
    // Back at the service, a page with another site's frame that copies from a timer.
    api->page("/framed", "<html><head><title>Framed</title></head><body><iframe src='http://evil.test/frame'></iframe></body></html>");
    api->page("/frame", "<html><body><script>" + kCopy
                            + "addEventListener('load', () => setTimeout(() => fetch('/copied?frame=' + copy('other frame')), 300));"
                              "</script></body></html>");
    const HostRules rules = ServiceHostRules(api->port()).map("evil.test", api->port());
    ASSERT_TRUE(startClient({}, &rules));
    const auto copied = [&](const std::string& query) {
        return api->waitForRequest([&](const RecordedRequest& r) { return r.path == "/copied" && r.query.rfind(query, 0) == 0; },
                                   60s);
    };

    ASSERT_TRUE(copied("service=")) << clientLog();
    EXPECT_TRUE(WaitUntil([&] { return xclip() == "服务单号 A-1"; }, 10s)) << xclip();

    leave.give();
    ASSERT_TRUE(copied("other="));
    EXPECT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.target == "/copied?other=false"; }, 1s));
    back.give();
    ASSERT_TRUE(copied("frame="));
    EXPECT_TRUE(api->waitForRequest([](const RecordedRequest& r) { return r.target == "/copied?frame=false"; }, 1s));
    EXPECT_EQ(xclip(), "服务单号 A-1");
}

} // namespace
} // namespace e2e
