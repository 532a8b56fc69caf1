// A certificate authority made at test time and trusted in the test's own home, as a user's
// browser would trust one installed there: the engine then takes the servers' certificates it
// signs like real ones, with no switch that turns certificate errors off.
#pragma once

#include "certificates.h"

#include <string>
#include <vector>

namespace e2e {

// Owned by the test's thread.
class TestAuthority {
public:
    // Files "<name>-authority.crt/.key" in the folder; valid() is false when they could not be made.
    TestAuthority(const std::string& folder, const std::string& name);
    bool valid() const { return !m_files.certFile.empty(); }
    const CertificateFiles& files() const { return m_files; }

    // A server certificate for the DNS names (the first also its common name), signed by this
    // authority; files "<name>.crt/.key" in the folder, empty paths on failure.
    CertificateFiles issue(const std::string& folder, const std::string& name, const std::vector<std::string>& dnsNames) const;

    // Adds the authority to the NSS database in home/.pki/nssdb (made if missing), trusted for
    // TLS servers; false when certutil failed.
    bool trustIn(const std::string& home) const;

private:
    CertificateFiles m_files;
};

} // namespace e2e
