// Whose a document is: a page is marked, and given what the service's pages get, by the origin of
// the document it shows, not by its address. A blank page, a frame written by script and a blob:
// carry the origin of whoever made them, and a sandboxed document has an opaque one; the address
// says neither.
#pragma once

#include <string>

struct DocumentSite {
    bool known = false; // false: the address has no host and the origin is not told yet
    bool service = false; // a document of the service's own
    std::string outsideName; // what the strip names for a document outside the service
};

// The site of a document at `address` whose origin the engine told as `origin` ("null" for an
// opaque one, as script reads self.origin; empty while not told). Until its origin is told a
// document counts by its address; an address without a host counts as nobody's yet (known
// false), and an opaque origin is never the service's: it is named by the address's host, or by
// the address's scheme when it has none (an empty
// address with an opaque origin is a page that has shown nothing yet: nobody's; a data: document,
// which only the client shows at the top, is named by nobody).
DocumentSite SiteOfDocument(const std::string& address, const std::string& origin);
