#include "site/document_site.h"

#include "site/service_scope.h"

namespace {

// The name of a document outside the service that has no host to name: its scheme ("data:").
std::string SchemeName(const std::string& address)
{
    const AddressAuthority authority = AuthorityOf(address);
    if (!authority.scheme.empty())
        return authority.scheme + ":";
    const std::size_t colon = address.find(':');
    return colon == std::string::npos ? std::string() : address.substr(0, colon + 1);
}

DocumentSite outside(const std::string& host, const std::string& address)
{
    DocumentSite site;
    site.known = true;
    site.outsideName = host.empty() ? SchemeName(address) : host;
    return site;
}

DocumentSite ofAddress(const std::string& address)
{
    DocumentSite site;
    site.known = true;
    site.service = IsServiceAddress(address);
    if (!site.service)
        site.outsideName = OutsideServiceHost(address);
    return site;
}

} // namespace

DocumentSite SiteOfDocument(const std::string& address, const std::string& origin)
{
    if (origin == "null") {
        // A page that has shown nothing yet holds its empty first document.
        if (address.empty())
            return DocumentSite();
        // A data: document shown at the top is the client's own page (the engine lets no page go
        // to one): not the service's, and nobody to name.
        if (address.compare(0, 5, "data:") == 0) {
            DocumentSite site;
            site.known = true;
            return site;
        }
        return outside(HostOfAddress(address), address);
    }
    if (!origin.empty()) {
        if (IsServiceAddress(origin))
            return ofAddress(origin);
        return outside(HostOfAddress(origin), origin);
    }
    if (HostOfAddress(address).empty())
        return DocumentSite();
    return ofAddress(address);
}
