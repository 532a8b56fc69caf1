// Certificates made at test time: self-signed (an unknown authority to the engine), expired or
// not yet valid, or for another host name.
#pragma once

#include <string>
#include <vector>

typedef struct x509_st X509;

namespace e2e {

struct CertificateFiles {
    std::string certFile; // PEM
    std::string keyFile; // PEM, unencrypted
};

// A self-signed certificate for the DNS names (the first is also the common name), valid from
// notBeforeDays to notAfterDays relative to now (negative: in the past). Files "<name>.crt/.key"
// in the folder; empty paths on failure.
CertificateFiles MakeCertificate(const std::string& folder, const std::string& name,
                                 const std::vector<std::string>& dnsNames, int notBeforeDays = -1,
                                 int notAfterDays = 30);

// Adds an X.509 v3 extension in OpenSSL's text form ("critical,CA:FALSE"), issued by `issuer`
// (the certificate itself when self-signed); false when OpenSSL refused it.
bool AddCertificateExtension(X509* certificate, X509* issuer, int nid, const std::string& value);

} // namespace e2e
