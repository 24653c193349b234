// TLS always verifies the peer and the host name; a CA file decides whom to trust.
#include <gtest/gtest.h>

#include "platform/netlib/netlib.h"
#include "platform/netlib/netlib_harness.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace netlibtest {
namespace {

using testsupport::CertKind;
using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::HttpServerOptions;
using testsupport::TestCertificateAuthority;

class NetlibTlsTest : public NetlibTest {
protected:
    std::string CaFile() { return TestCertificateAuthority::Shared().WriteCaFile(m_dir.path()).string(); }

    // Runs one complete exchange and leaves the verdict to the caller, since a failed result is
    // what several tests want. It uses EXPECT because the fatal ASSERT forms need a function that
    // returns void.
    HttpReq& Fetch(HttpServer& server, const std::string& url) {
        server.Serve("/secure", HttpReply::Text(200, "secret"));
        HttpReq& r = NewHttp(url);
        EXPECT_EQ(netlib_perform_http_request(r.h), 1);
        EXPECT_TRUE(PumpUntilFinished(r));
        return r;
    }

    // As a member, the directory lasts for the whole test, so the CA file in it is still there
    // when the library needs it.
    testsupport::TempDir m_dir;
};

TEST_F(NetlibTlsTest, TrustedCertificateWorksWithTheTestCa) {
    // The CA file is set before the library starts, the order the other tests here keep as well.
    ASSERT_EQ(netlib_set_ca_file(CaFile().c_str()), 1);
    HttpServerOptions options;
    options.tls = true;
    HttpServer server(options);
    Start();
    HttpReq& byIp = Fetch(server, server.Url("/secure"));
    EXPECT_EQ(byIp.code, NETLIB_RESULT_SUCCEEDED) << byIp.errorAtFinish;
    EXPECT_EQ(byIp.body, "secret");
    HttpReq& byName = Fetch(server, server.UrlForHost("localhost", "/secure"));
    EXPECT_EQ(byName.code, NETLIB_RESULT_SUCCEEDED) << byName.errorAtFinish;
    EXPECT_TRUE(server.LastRequest().tls);
}

TEST_F(NetlibTlsTest, UntrustedWrongNameAndExpiredCertificatesFail) {
    struct Case {
        const char* what;
        CertKind kind;
        bool trustTestCa;
    };
    // Each row has one thing wrong and the rest right: the first keeps a valid certificate and
    // withholds the trust, the other two trust the CA and spoil the certificate. A failure thus
    // points to one check.
    const Case cases[] = {
        {"valid certificate of an untrusted CA", CertKind::Valid, false},
        {"certificate for another name", CertKind::WrongName, true},
        {"expired certificate", CertKind::Expired, true},
    };
    const std::string ca = CaFile();
    for (const auto& c : cases) {
        // Passing null takes back a CA file set earlier, so the setting of one case does not carry
        // over into the next.
        ASSERT_EQ(netlib_set_ca_file(c.trustTestCa ? ca.c_str() : nullptr), 1);
        HttpServerOptions options;
        options.tls = true;
        options.credential = TestCertificateAuthority::Shared().Server(c.kind);
        HttpServer server(options);
        Start();
        HttpReq& r = Fetch(server, server.Url("/secure"));
        EXPECT_EQ(r.code, NETLIB_RESULT_ERROR) << c.what;
        EXPECT_EQ(r.body, "") << c.what;
        EXPECT_EQ(server.RequestCount(), 0u) << c.what << ": no request may pass an unverified handshake";
        EXPECT_FALSE(r.errorAtFinish.empty()) << c.what;
        // Every case gets its own start and shutdown, so each handshake is made by a library
        // started with that case's CA setting.
        Shutdown();
    }
}

TEST_F(NetlibTlsTest, ConnectIpStillChecksTheUrlsHostName) {
    ASSERT_EQ(netlib_set_ca_file(CaFile().c_str()), 1);
    HttpServerOptions options;
    options.tls = true;
    HttpServer server(options);
    Start();
    // The certificate names localhost and 127.0.0.1, not this host: connecting by IP must not
    // make the name check look at the IP instead.
    server.Serve("/secure", HttpReply::Text(200, "secret"));
    // This name does not resolve, so the server can be reached only through the IP set below. The
    // port still comes from the URL.
    HttpReq& r = NewHttp("https://game-api.invalid:" + std::to_string(server.Port()) + "/secure");
    netlib_set_http_request_connect_ip(r.h, "127.0.0.1");
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.code, NETLIB_RESULT_ERROR);
    // The failure must come from the handshake. A count above zero would mean that the request was
    // sent before the name was checked.
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(NetlibTlsTest, UnreadableCaFileIsRefused) {
    // The file was never created. The call itself reports this with 0, so a wrong path is noticed
    // at once and not at the first request.
    EXPECT_EQ(netlib_set_ca_file((m_dir.str() + "/missing.pem").c_str()), 0);
    EXPECT_EQ(netlib_set_ca_file(""), 1);
}

}  // namespace
}  // namespace netlibtest
