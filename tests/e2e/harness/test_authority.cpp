/*
 * Builds a throwaway certificate authority with OpenSSL and signs server certificates with it. The
 * constructor leaves the authority's certificate and key as PEM files, and those paths are the
 * only state kept. Issuing reads both files back, and trusting hands the certificate file to
 * certutil, so the files must stay in place while the object is used. Any failed step in making a
 * certificate leads to empty paths instead of an exception.
 */
#include "test_authority.h"

#include "certificates.h"
#include "wait.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace e2e {

namespace {
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// A certificate for the key with the subject's common name, valid from yesterday for 30 days.
Certificate newCertificate(EVP_PKEY* key, const std::string& commonName, long serial)
{
    // The result has no issuer, extensions or signature yet; the caller adds them in that order.
    // The key stays the caller's, since X509_set_pubkey takes its own reference.
    Certificate certificate(X509_new(), X509_free);
    if (!certificate)
        return certificate;
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    constexpr long kDay = 24 * 60 * 60;
    // Offsets are seconds from now: -86400 for the start and 2592000 for the end. The day in the
    // past tolerates clocks that differ a little.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -kDay);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30 * kDay);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return certificate;
}

CertificateFiles write(const std::string& folder, const std::string& name, X509* certificate, EVP_PKEY* key)
{
    CertificateFiles files { folder + "/" + name + ".crt", folder + "/" + name + ".key" };
    FILE* certOut = std::fopen(files.certFile.c_str(), "wb");
    FILE* keyOut = std::fopen(files.keyFile.c_str(), "wb");
    // The key is written without a cipher, so it can be loaded without a passphrase. Both files
    // must succeed; after a failure one of them may still be left in the folder.
    const bool written = certOut && keyOut && PEM_write_X509(certOut, certificate) == 1
        && PEM_write_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (certOut)
        std::fclose(certOut);
    if (keyOut)
        std::fclose(keyOut);
    return written ? files : CertificateFiles {};
}

template <typename T, typename Read>
T readPem(const std::string& path, Read read)
{
    // T is itself a pointer type, so null stands for both a missing file and unreadable PEM. The
    // caller owns the returned object.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    T value = read(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return value;
}
} // namespace

TestAuthority::TestAuthority(const std::string& folder, const std::string& name)
{
    Key key(EVP_RSA_gen(2048), EVP_PKEY_free);
    if (!key)
        return;
    Certificate authority = newCertificate(key.get(), name + " test authority", 1);
    if (!authority)
        return;
    // Issuer and subject are the same name, which together with signing by its own key makes this
    // a self-signed root.
    X509_set_issuer_name(authority.get(), X509_get_subject_name(authority.get()));
    // Signing comes last because the signature covers the extensions; one added later would
    // invalidate it. X509_sign returns the signature's size, so 0 is failure, and m_files then
    // stays empty.
    if (!AddCertificateExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE")
        || !AddCertificateExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign")
        || !AddCertificateExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash")
        || X509_sign(authority.get(), key.get(), EVP_sha256()) == 0)
        return;
    m_files = write(folder, name + "-authority", authority.get(), key.get());
}

CertificateFiles TestAuthority::issue(const std::string& folder, const std::string& name,
                                      const std::vector<std::string>& dnsNames) const
{
    if (!valid() || dnsNames.empty())
        return {};
    Certificate authority(readPem<X509*>(m_files.certFile, PEM_read_X509), X509_free);
    Key authorityKey(readPem<EVP_PKEY*>(m_files.keyFile, PEM_read_PrivateKey), EVP_PKEY_free);
    Key key(EVP_RSA_gen(2048), EVP_PKEY_free);
    if (!authority || !authorityKey || !key)
        return {};
    Certificate server = newCertificate(key.get(), dnsNames.front(), 2);
    if (!server)
        return {};
    X509_set_issuer_name(server.get(), X509_get_subject_name(authority.get()));
    // For "a.test" and "b.test" this builds "DNS:a.test,DNS:b.test"; only the first entry goes
    // without the comma.
    std::string alternativeNames;
    for (const std::string& dns : dnsNames)
        alternativeNames += (alternativeNames.empty() ? "DNS:" : ",DNS:") + dns;
    // The "keyid" value is taken from the authority's subject key identifier, which the
    // constructor added. The server's own key goes into the certificate, but the authority's key
    // signs it.
    if (!AddCertificateExtension(server.get(), authority.get(), NID_subject_alt_name, alternativeNames)
        || !AddCertificateExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE")
        || !AddCertificateExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth")
        || !AddCertificateExtension(server.get(), authority.get(), NID_authority_key_identifier, "keyid")
        || X509_sign(server.get(), authorityKey.get(), EVP_sha256()) == 0)
        return {};
    return write(folder, name, server.get(), key.get());
}

bool TestAuthority::trustIn(const std::string& home) const
{
    const std::string folder = home + "/.pki/nssdb";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string database = "sql:" + folder;
    // cert9.db marks an existing database, which is kept as it is; only a missing one is created,
    // with an empty password so that no prompt appears.
    if (!std::filesystem::exists(folder + "/cert9.db")
        && RunProgram({ "certutil", "-N", "-d", database, "--empty-password" }).exitCode != 0)
        return false;
    // The three trust fields are TLS, e-mail and object signing; only the first is set.
    return RunProgram({ "certutil", "-A", "-d", database, "-n", "quelmarsaas test authority", "-t", "C,,", "-i",
                        m_files.certFile })
               .exitCode
        == 0;
}

} // namespace e2e
