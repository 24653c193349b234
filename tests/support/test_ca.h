// A certificate authority made inside the test process with OpenSSL, so no key or certificate is
// ever committed and nothing can expire between runs.
//
// It holds a CA certificate and three server certificates signed by it (EC P-256, SHA-256):
//   CertKind::Valid      names 127.0.0.1 and localhost (IP and DNS subject alternative names)
//   CertKind::WrongName  names only wrong-name.invalid (a client checking the host name rejects it)
//   CertKind::Expired    names 127.0.0.1 and localhost, but its validity ended yesterday
// A client trusts them only when given the CA certificate (WriteCaFile gives libcurl a CAINFO file);
// against the system trust store every one of them is an untrusted certificate.
//
// Thread-safe after construction (all members are const).
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

enum class CertKind { Valid, WrongName, Expired };

// A server's certificate and private key, both PEM.
struct TlsCredential {
    std::string certificatePem;
    std::string privateKeyPem;

    bool empty() const { return certificatePem.empty(); }
};

class TestCertificateAuthority {
public:
    // Generates a fresh CA and the three server certificates (a few milliseconds).
    TestCertificateAuthority();

    // One authority for the whole test process, made on first use. Servers with TLS use it unless
    // given another credential.
    static const TestCertificateAuthority& Shared();

    const std::string& CaCertificatePem() const { return m_caCertPem; }
    const TlsCredential& Server(CertKind kind = CertKind::Valid) const;

    // Issues a further server certificate. subjectAltNames is OpenSSL's form, e.g.
    // "DNS:api.test,IP:127.0.0.1"; validity runs from now + validFromDays to now + validToDays.
    TlsCredential Issue(const std::string& commonName, const std::string& subjectAltNames,
        int validFromDays = -1, int validToDays = 3650) const;

    // Writes the CA certificate as PEM and returns the file's path (for CURLOPT_CAINFO and the like).
    std::filesystem::path WriteCaFile(const std::filesystem::path& folder, const std::string& name = "ca.pem") const;
    // Writes ca.pem and, per kind, <kind>.pem and <kind>.key: server, wrong-name, expired.
    void WriteAll(const std::filesystem::path& folder) const;

private:
    std::string m_caCertPem;
    std::string m_caKeyPem;
    TlsCredential m_valid;
    TlsCredential m_wrongName;
    TlsCredential m_expired;
};

}  // namespace testsupport
