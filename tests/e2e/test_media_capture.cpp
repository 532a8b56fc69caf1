// Camera and microphone on the real engine with its fake capture devices: a page on a service
// host gets them without a question, a page on any other host is refused, and neither waits.
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

constexpr const char* kServiceHost = "www.quelmarsaas.example"; // ring 2's primary
constexpr const char* kOtherHost = "other.example";

// Asks for both devices and reports the outcome to its own server: ok=1 with the live track
// count, or ok=0 with the error's name (TypeError where the page is offered no devices at all).
std::string CapturePage(const std::string& next)
{
    return "<html><body><script>"
           "Promise.resolve().then(() => navigator.mediaDevices.getUserMedia({ audio: true, video: true }))"
           ".then(s => fetch('/media?ok=1&tracks=' + s.getTracks().filter(t => t.readyState === 'live').length))"
           ".catch(e => fetch('/media?ok=0&error=' + e.name))"
           ".then(() => { "
        + next + " });</script></body></html>";
}

TEST_F(ClientTest, CaptureIsGrantedToServiceHostsAndRefusedElsewhere)
{
    // Capture is offered to secure pages only: the two pages come over https, from a server whose
    // certificate a test authority trusted in the test's home has signed.
    const TestAuthority authority(temp->path(), "media");
    ASSERT_TRUE(authority.valid());
    ASSERT_TRUE(authority.trustIn(home));
    giveToClientUser(home + "/.pki");
    const CertificateFiles certificate = authority.issue(temp->path(), kServiceHost, { kServiceHost, kOtherHost });
    ASSERT_FALSE(certificate.certFile.empty());
    LoopbackServer secure(LoopbackServer::Https(certificate));
    ASSERT_NE(secure.port(), 0);
    api->page(kStartPath, "<html><body><script>location.href = 'https://" + std::string(kServiceHost)
                              + "/capture';</script></body></html>");
    secure.page("/capture", CapturePage("location.href = 'https://" + std::string(kOtherHost) + "/capture';"));
    HostRules rules;
    rules.map(ServiceHosts().front(), api->port()).map(kServiceHost, secure.port()).map(kOtherHost, secure.port());
    ASSERT_TRUE(startClient({ "--use-fake-device-for-media-stream" }, &rules));

    RecordedRequest service;
    ASSERT_TRUE(secure.waitForRequest(
        [](const RecordedRequest& r) { return r.path == "/media" && r.host == kServiceHost; }, 60s, &service))
        << clientLog();
    EXPECT_EQ(service.query, "ok=1&tracks=2");

    RecordedRequest other;
    ASSERT_TRUE(secure.waitForRequest(
        [](const RecordedRequest& r) { return r.path == "/media" && r.host == kOtherHost; }, 30s, &other))
        << clientLog();
    EXPECT_EQ(other.query, "ok=0&error=NotAllowedError");
}

} // namespace
} // namespace e2e
