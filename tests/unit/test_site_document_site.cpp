#include "site/document_site.h"
#include "site/failover.h"

#include <gtest/gtest.h>

namespace {

TEST(DocumentSite, ADocumentCountsByItsOriginOnceToldAndAnOpaqueOneIsNeverTheService)
{
    const std::string host = FailoverRing::Host(0);
    const std::string service = "http://" + host;
    struct Case {
        const char* name;
        std::string address;
        std::string origin;
        bool known;
        bool service;
        std::string outsideName;
    };
    const Case cases[] = {
        // Not told yet: by the address; one without a host is nobody's yet.
        { "service address", service + "/regsaas", "", true, true, "" },
        { "foreign address", "https://evil.test/x", "", true, false, "evil.test" },
        { "blank, not told", "about:blank", "", false, false, "" },
        { "no address yet", "", "", false, false, "" },
        { "nothing shown yet", "", "null", false, false, "" },
        // Told: the origin counts, whatever the address says.
        { "service's own blank", "about:blank", service, true, true, "" },
        { "partner's blank", "about:blank", "http://evil.test", true, false, "evil.test" },
        { "partner's written pop-up", "", "https://evil.test:8443", true, false, "evil.test" },
        { "partner's srcdoc", "about:srcdoc", "http://evil.test", true, false, "evil.test" },
        { "service's blob", "blob:" + service + "/0d2c", service, true, true, "" },
        { "same origin", service + "/x", service, true, true, "" },
        // Opaque: never the service's, named by the address's host or its scheme.
        { "sandboxed service page", service + "/upload/1.html", "null", true, false, host },
        { "the client's own data: page", "data:text/html,x", "null", true, false, "" },
        { "opaque blank", "about:blank", "null", true, false, "about:" },
        // An origin without a host is named by its scheme.
        { "file origin", "file:///tmp/x.html", "file://", true, false, "file:" },
        { "resource origin", "qrc:/shell/x.png", "qrc:", true, false, "qrc:" },
    };
    for (const Case& c : cases) {
        const DocumentSite site = SiteOfDocument(c.address, c.origin);
        EXPECT_EQ(site.known, c.known) << c.name;
        EXPECT_EQ(site.service, c.service) << c.name;
        EXPECT_EQ(site.outsideName, c.outsideName) << c.name;
    }
}

} // namespace
