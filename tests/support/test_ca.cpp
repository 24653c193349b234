/*
 * Builds a small certificate chain in memory with OpenSSL and hands it out as PEM strings. The
 * constructor makes a self-signed CA, stores it as PEM, then issues the server certificates
 * through the same method that callers use for further ones. Issuing parses the CA back from those
 * strings, makes a new key and signs a certificate for it, so the stored CA must be set first.
 * Failures of the checked OpenSSL calls surface as std::runtime_error. The write methods put the
 * PEM strings on disk for programs that need files.
 */
#include "support/test_ca.h"

#include "support/temp_dir.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace testsupport {
namespace {

// One deleter for the OpenSSL types used here: the overload follows the pointer type, and a throw
// halfway still frees what was built.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;
using Bio = std::unique_ptr<BIO, Free>;

[[noreturn]] void Fail(const char* what) {
    char text[256] = {};
    // Takes the oldest error from OpenSSL's per-thread queue; a text too long for the buffer is
    // cut but still terminated.
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    throw std::runtime_error(std::string("test CA: ") + what + ": " + text);
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) Fail("EC key generation");
    return key;
}

std::string ToPem(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) Fail("PEM certificate");
    char* data = nullptr;
    // data points into memory owned by the BIO, so the bytes are copied into the string before bio
    // is freed.
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

std::string ToPem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    // The null cipher writes the private key unencrypted, which is why KeyFromPem needs no
    // passphrase.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) Fail("PEM key");
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

Cert CertFromPem(const std::string& pem) {
    // The BIO reads pem in place without copying it, so it must not outlive the string.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) Fail("read certificate");
    return cert;
}

Key KeyFromPem(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key) Fail("read key");
    return key;
}

// Parses value in OpenSSL's configuration syntax and appends the result. X509_add_ext stores a
// copy, so ext is still freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) Fail("certificate extension");
}

// A certificate for `key` signed by issuerKey; issuer null makes it self-signed.
Cert MakeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
    long fromSeconds, long toSeconds, bool isCa, const std::string& subjectAltNames) {
    Cert cert(X509_new());
    if (!cert) Fail("X509_new");
    X509_set_version(cert.get(), X509_VERSION_3);

    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) Fail("serial");
    // BN_bin2bn reads big-endian, so this clears the top bit of the whole number: a first byte of
    // 0xe5 becomes 0x65, leaving 127 random bits.
    serial[0] &= 0x7f;  // positive
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);

    // Both limits are offsets in seconds from now; -86400 puts the start one day back.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), toSeconds);

    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Harbel Tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // A self-signed certificate is its own signer. Its subject must be complete by now, because
    // the issuer name is copied from it.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (X509_set_pubkey(cert.get(), key) != 1) Fail("set public key");

    // The subject key identifier is a hash of the public key, so the key has to be set before. The
    // authority key identifier copies the signer's identifier, which for a self-signed certificate
    // is the extension added just above it, so these two lines must keep their order.
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (isCa) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        if (!subjectAltNames.empty()) AddExtension(cert.get(), signer, NID_subject_alt_name, subjectAltNames.c_str());
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    // X509_sign returns the signature length, so 0 is the failure value.
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) Fail("sign");
    return cert;
}

constexpr long DAY = 24L * 3600L;
const char* const LOOPBACK_NAMES = "IP:127.0.0.1,DNS:localhost";

}  // namespace

TestCertificateAuthority::TestCertificateAuthority() {
    Key caKey = NewKey();
    // The CA is valid from yesterday until 3650 days from now, so the expired server certificate
    // is rejected for its own dates and not for its issuer's.
    Cert caCert = MakeCert(caKey.get(), "Harbel Test CA", nullptr, caKey.get(), -DAY, 3650 * DAY, true, "");
    m_caCertPem = ToPem(caCert.get());
    m_caKeyPem = ToPem(caKey.get());

    m_valid = Issue("127.0.0.1", LOOPBACK_NAMES, -1, 3650);
    m_wrongName = Issue("wrong-name.invalid", "DNS:wrong-name.invalid", -1, 3650);
    m_expired = Issue("127.0.0.1", LOOPBACK_NAMES, -30, -1);
}

const TestCertificateAuthority& TestCertificateAuthority::Shared() {
    // A local static is initialised once even when several threads arrive together; if the
    // constructor throws, the next call tries again.
    static const TestCertificateAuthority authority;
    return authority;
}

const TlsCredential& TestCertificateAuthority::Server(CertKind kind) const {
    switch (kind) {
        case CertKind::Valid: return m_valid;
        case CertKind::WrongName: return m_wrongName;
        case CertKind::Expired: return m_expired;
    }
    // Reached only by a value outside the enumerators, for example one made by a cast.
    return m_valid;
}

// Works from the PEM strings rather than from shared OpenSSL objects, so concurrent calls only
// read common state.
TlsCredential TestCertificateAuthority::Issue(const std::string& commonName, const std::string& subjectAltNames,
    int validFromDays, int validToDays) const {
    Cert caCert = CertFromPem(m_caCertPem);
    Key caKey = KeyFromPem(m_caKeyPem);
    Key key = NewKey();
    Cert cert = MakeCert(key.get(), commonName, caCert.get(), caKey.get(), validFromDays * DAY, validToDays * DAY,
        false, subjectAltNames);
    return TlsCredential{ToPem(cert.get()), ToPem(key.get())};
}

std::filesystem::path TestCertificateAuthority::WriteCaFile(const std::filesystem::path& folder, const std::string& name) const {
    std::filesystem::path path = folder / name;
    WriteFile(path, m_caCertPem);
    return path;
}

void TestCertificateAuthority::WriteAll(const std::filesystem::path& folder) const {
    WriteCaFile(folder);
    // Pointers avoid copying the credentials. The valid one gets the stem "server", giving
    // server.pem and server.key.
    const std::pair<const char*, const TlsCredential*> files[] = {
        {"server", &m_valid}, {"wrong-name", &m_wrongName}, {"expired", &m_expired}};
    for (const auto& [stem, credential] : files) {
        WriteFile(folder / (std::string(stem) + ".pem"), credential->certificatePem);
        WriteFile(folder / (std::string(stem) + ".key"), credential->privateKeyPem);
    }
}

}  // namespace testsupport
