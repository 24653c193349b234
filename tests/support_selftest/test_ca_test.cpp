/*
 * Checks the test authority's certificates by starting a TLS HttpServer with one of them and
 * connecting a RawClient that trusts a chosen CA and expects a chosen host. Acceptance shows in
 * Connected, the reason for a refusal in TlsError, and the server's own counters confirm what
 * reached it. The last test compares the PEM files written to disk with the strings held in
 * memory.
 */
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

#include "support_selftest/raw_client.h"

#include <gtest/gtest.h>

using selftest::RawClient;
using testsupport::CertKind;
using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::HttpServerOptions;
using testsupport::TestCertificateAuthority;

namespace {

// The credential comes from the shared authority, so a client has to trust that same authority's
// CA for the handshake to succeed.
std::unique_ptr<HttpServer> TlsServer(CertKind kind) {
    HttpServerOptions options;
    options.tls = true;
    options.credential = TestCertificateAuthority::Shared().Server(kind);
    auto server = std::make_unique<HttpServer>(options);
    server->Serve("/", HttpReply::Text(200, "secure"));
    return server;
}

}  // namespace

// Each certificate is judged by OpenSSL's own verification, as a client trusting the test CA does.
TEST(TestCertificateAuthorityTest, CertificatesVerifyAsIntended) {
    const auto& ca = TestCertificateAuthority::Shared();
    struct Case {
        CertKind kind;
        const char* host;
        bool accepted;
    } cases[] = {
        {CertKind::Valid, "127.0.0.1", true},
        {CertKind::Valid, "localhost", true},
        {CertKind::Valid, "example.com", false},
        {CertKind::WrongName, "127.0.0.1", false},
        {CertKind::WrongName, "localhost", false},
        {CertKind::Expired, "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " " << c.host);
        auto server = TlsServer(c.kind);
        // The client dials loopback whatever c.host says; the host only selects the name or
        // address the certificate must match. That is how example.com can be tried without any
        // name lookup.
        RawClient client(server->Port(), ca.CaCertificatePem(), c.host);
        EXPECT_EQ(client.Connected(), c.accepted) << client.TlsError();
        if (c.kind == CertKind::Expired) {
            EXPECT_EQ(client.TlsError(), "certificate has expired");
        }
        if (c.accepted) {
            // Asking for close lets ReadAll end when the server hangs up instead of waiting for
            // the read timeout.
            ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n"));
            std::string response = client.ReadAll();
            // Finding the body directly after the blank line also shows that it arrived without
            // chunk framing.
            EXPECT_NE(response.find("\r\n\r\nsecure"), std::string::npos);
            ASSERT_EQ(server->RequestCount(), 1u);
            EXPECT_TRUE(server->LastRequest().tls);
        } else {
            server.reset();  // joins the connection thread, so the failure count is final
        }
    }
}

TEST(TestCertificateAuthorityTest, AnotherAuthorityIsNotTrusted) {
    TestCertificateAuthority other;
    EXPECT_NE(other.CaCertificatePem(), TestCertificateAuthority::Shared().CaCertificatePem());
    auto server = TlsServer(CertKind::Valid);
    {
        RawClient client(server->Port(), other.CaCertificatePem(), "127.0.0.1");
        EXPECT_FALSE(client.Connected());
        // OpenSSL's text for a chain whose issuer is not in the client's store.
        EXPECT_EQ(client.TlsError(), "unable to get local issuer certificate");
    }
    // The client can see its own failure before the server has recorded it, so the counters are
    // read only after the stop.
    server->Stop();
    EXPECT_EQ(server->TlsHandshakeFailures(), 1);
    EXPECT_EQ(server->RequestCount(), 0u);
}

TEST(TestCertificateAuthorityTest, IssuesFurtherCertificates) {
    const auto& ca = TestCertificateAuthority::Shared();
    HttpServerOptions options;
    options.tls = true;
    options.credential = ca.Issue("api.test", "DNS:api.test");
    HttpServer server(options);
    RawClient good(server.Port(), ca.CaCertificatePem(), "api.test");
    EXPECT_TRUE(good.Connected()) << good.TlsError();
    // The certificate lists a DNS name only, so checking it against an IP address fails even
    // though the CA is trusted.
    RawClient bad(server.Port(), ca.CaCertificatePem(), "127.0.0.1");
    EXPECT_FALSE(bad.Connected());
}

TEST(TestCertificateAuthorityTest, WritesPemFiles) {
    testsupport::TempDir dir;
    const auto& ca = TestCertificateAuthority::Shared();
    auto path = ca.WriteCaFile(dir.path());
    EXPECT_EQ(path, dir / "ca.pem");
    EXPECT_EQ(testsupport::ReadFile(path), ca.CaCertificatePem());
    ca.WriteAll(dir.path());
    EXPECT_EQ(testsupport::ReadFile(dir / "server.pem"), ca.Server(CertKind::Valid).certificatePem);
    EXPECT_EQ(testsupport::ReadFile(dir / "wrong-name.key"), ca.Server(CertKind::WrongName).privateKeyPem);
    EXPECT_EQ(testsupport::ReadFile(dir / "expired.pem"), ca.Server(CertKind::Expired).certificatePem);
    EXPECT_NE(ca.CaCertificatePem().find("-----BEGIN CERTIFICATE-----"), std::string::npos);
    // Leaving out BEGIN lets the check match both the generic PEM key label and ones that name an
    // algorithm.
    EXPECT_NE(ca.Server().privateKeyPem.find("PRIVATE KEY-----"), std::string::npos);
}
