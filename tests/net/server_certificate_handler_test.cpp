/*
 * Tests certificate checking at two levels. The first test hands chains, hosts and CA files
 * straight to Verify and compares the verdicts with a table, which needs no connection. The second
 * attaches the check to web request options and sends them to a local TLS server, so the verdict
 * has to travel through a real handshake. Both take their certificates from a shared test
 * authority, whose PEM text is turned into the DER bytes that a chain holds.
 */
#include "net/server_certificate_handler.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <memory>

#include "platform/engine/web_request.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace NetLib {
namespace {

using testsupport::CertKind;
using testsupport::TestCertificateAuthority;

// Returns an empty string when the text holds no readable certificate. The BIO reads the caller's
// memory without copying it, so pem has to outlive bio.
std::string PemToDer(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (!cert) return {};
    unsigned char* der = nullptr;
    // With der null, i2d_X509 allocates the buffer itself, so the bytes are copied out and the
    // buffer is then released with OPENSSL_free.
    const int len = i2d_X509(cert, &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
    OPENSSL_free(der);
    X509_free(cert);
    return out;
}

// Members are initialised in the order they are declared: caFile is written by ca into dir, so it
// has to stay below both.
class ServerCertificateHandlerTest : public ::testing::Test {
protected:
    const TestCertificateAuthority& ca = TestCertificateAuthority::Shared();
    testsupport::TempDir dir;
    std::string caFile = ca.WriteCaFile(dir.path()).string();

    // The server certificate comes first and the CA that issued it second.
    engine::CertificateChain ChainOf(CertKind kind) const {
        return {{PemToDer(ca.Server(kind).certificatePem), PemToDer(ca.CaCertificatePem())}};
    }
};

TEST_F(ServerCertificateHandlerTest, VerifiesChainHostAndValidity) {
    struct Case {
        const char* what;
        engine::CertificateChain chain;
        std::string host;
        std::string caFile;
        bool accepted;
    };
    // A second authority that did not issue the server certificates. Its CA file turns the first
    // accepted row into the "untrusted root" row with nothing else changed.
    TestCertificateAuthority stranger;
    testsupport::TempDir otherDir;
    const std::string strangerCa = stranger.WriteCaFile(otherDir.path()).string();
    const engine::CertificateChain leafOnly{{PemToDer(ca.Server(CertKind::Valid).certificatePem)}};
    const Case cases[] = {
        {"valid, IP name", ChainOf(CertKind::Valid), "127.0.0.1", caFile, true},
        {"valid, DNS name", ChainOf(CertKind::Valid), "localhost", caFile, true},
        {"valid without the root in the chain", leafOnly, "127.0.0.1", caFile, true},
        {"another host", ChainOf(CertKind::Valid), "example.com", caFile, false},
        {"another IP", ChainOf(CertKind::Valid), "127.0.0.2", caFile, false},
        {"wrong name", ChainOf(CertKind::WrongName), "127.0.0.1", caFile, false},
        {"expired", ChainOf(CertKind::Expired), "127.0.0.1", caFile, false},
        {"untrusted root", ChainOf(CertKind::Valid), "127.0.0.1", strangerCa, false},
        {"system store does not know the test CA", ChainOf(CertKind::Valid), "127.0.0.1", "", false},
        {"empty chain", {}, "127.0.0.1", caFile, false},
        {"garbage", {{"not a certificate"}}, "127.0.0.1", caFile, false},
        {"certificate with trailing bytes", {{PemToDer(ca.Server(CertKind::Valid).certificatePem) + "x"}}, "127.0.0.1", caFile, false},
        {"no host", ChainOf(CertKind::Valid), "", caFile, false},
        {"missing CA file", ChainOf(CertKind::Valid), "127.0.0.1", (dir / "absent.pem").string(), false},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a reason left by an earlier row cannot satisfy the
        // check for a non-empty one.
        std::string why;
        EXPECT_EQ(ServerCertificateHandler::Verify(c.chain, c.host, c.caFile, &why), c.accepted) << c.what << ": " << why;
        if (!c.accepted) {
            EXPECT_FALSE(why.empty()) << c.what;
        }
    }
}

class ServerCertificateWebTest : public testsupport::EngineTest {
protected:
    // Web requests are shut down while the engine fixture they run on still exists.
    void TearDown() override {
        engine::WebRequests::ShutdownForTests();
        EngineTest::TearDown();
    }
};

TEST_F(ServerCertificateWebTest, AttachedCheckRunsOnRealConnections) {
    testsupport::TempDir dir;
    const std::string caFile = TestCertificateAuthority::Shared().WriteCaFile(dir.path()).string();
    // A certificate for "localhost" only: the transport accepts it for that name, so a rejection
    // below can only come from the attached check.
    testsupport::HttpServerOptions serverOptions;
    serverOptions.tls = true;
    serverOptions.credential = TestCertificateAuthority::Shared().Issue("localhost", "DNS:localhost");
    testsupport::HttpServer server(serverOptions);
    server.Serve("/ok", testsupport::HttpReply::Text(200, "fine"));

    // Drives a request by hand, since it advances when pumped. After 20 seconds the unfinished
    // request is returned as it is, so a hang shows up as a failed expectation.
    auto run = [&](engine::WebRequestOptions options) {
        auto request = engine::WebRequests::Send(std::move(options));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
            engine::WebRequests::WaitForActivity(50);
            engine::WebRequests::Pump();
        }
        return request;
    };

    int previousCalls = 0;
    auto options = engine::WebRequestOptions::Get(server.UrlForHost("localhost", "/ok"));
    options.certificate.caFile = caFile;
    // Set before Attach, which has to keep this check and add its own rather than replace it.
    options.certificate.accept = [&previousCalls](const engine::CertificateChain&) {
        ++previousCalls;
        return true;
    };
    ServerCertificateHandler::Attach(options);
    auto ok = run(options);
    EXPECT_EQ(ok->Result(), engine::WebRequestResult::Success) << ok->Error();
    EXPECT_EQ(ok->Body(), "fine");
    EXPECT_EQ(previousCalls, 1) << "an earlier check still runs";

    // The check verifies the host it was attached for (127.0.0.1, not in the certificate) even
    // when the request's URL changes afterwards to a name the certificate carries.
    auto wrongHost = engine::WebRequestOptions::Get(server.UrlForHost("127.0.0.1", "/ok"));
    wrongHost.certificate.caFile = caFile;
    ServerCertificateHandler::Attach(wrongHost);
    wrongHost.url = server.UrlForHost("localhost", "/ok");
    auto rejected = run(wrongHost);
    EXPECT_EQ(rejected->Result(), engine::WebRequestResult::ConnectionError);
    // ConnectionError alone could also mean that the server was unreachable; the warning shows
    // that the attached check refused the certificate.
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[ServerCertificate] rejected"));
}

}  // namespace
}  // namespace NetLib
