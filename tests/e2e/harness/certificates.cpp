/*
 * Makes self-signed test certificates with OpenSSL and writes each as a PEM certificate and key.
 * The fields and extensions are filled in first and the signature comes last, because it covers
 * them.
 */
#include "certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace e2e {

bool AddCertificateExtension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    // The context tells OpenSSL which certificates are issuer and subject, for extension values
    // derived from them.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so the extension made here is freed whether or not it was added.
    X509_EXTENSION_free(extension);
    return added;
}

CertificateFiles MakeCertificate(const std::string& folder, const std::string& name,
                                 const std::vector<std::string>& dnsNames, int notBeforeDays, int notAfterDays)
{
    // The unique_ptrs free the key and certificate on every return below.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (!key || !certificate || dnsNames.empty())
        return {};
    // X.509 versions count from zero: 2 means version 3, the one that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    constexpr long kDay = 24 * 60 * 60;
    // The offset is in seconds from now: -1 day gives -86400, so the certificate is already valid
    // under a slightly slow clock.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), notBeforeDays * kDay);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), notAfterDays * kDay);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(dnsNames.front().c_str()), -1, -1, 0);
    // Issuer and subject are the same name, which together with signing by its own key makes it
    // self-signed.
    X509_set_issuer_name(certificate.get(), subject);
    // Two names give "DNS:a.test,DNS:b.test". Browsers match the host against this list, not the
    // common name.
    std::string alternativeNames;
    for (const std::string& dns : dnsNames)
        alternativeNames += (alternativeNames.empty() ? "DNS:" : ",DNS:") + dns;
    if (!AddCertificateExtension(certificate.get(), certificate.get(), NID_subject_alt_name, alternativeNames)
        || !AddCertificateExtension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:FALSE")
        || X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
        return {};

    CertificateFiles files { folder + "/" + name + ".crt", folder + "/" + name + ".key" };
    FILE* certOut = std::fopen(files.certFile.c_str(), "wb");
    FILE* keyOut = std::fopen(files.keyFile.c_str(), "wb");
    const bool written = certOut && keyOut && PEM_write_X509(certOut, certificate.get()) == 1
        && PEM_write_PrivateKey(keyOut, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // Each file is closed on its own, as one may have opened when the other did not.
    if (certOut)
        std::fclose(certOut);
    if (keyOut)
        std::fclose(keyOut);
    return written ? files : CertificateFiles {};
}

} // namespace e2e
