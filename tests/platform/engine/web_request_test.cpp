// Web requests against loopback servers started by the tests: plain and TLS, with a test CA made
// in the process, and with faults (refused, stalled, cut, wrong certificates).
#include "platform/engine/web_request.h"

#include "platform/engine/log.h"
#include "support/closed_port.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <functional>
#include <mutex>

using namespace std::chrono_literals;
using namespace std::string_literals;
using engine::WebRequest;
using engine::WebRequestOptions;
using engine::WebRequestResult;
using engine::WebRequests;
using testsupport::CertKind;
using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::HttpServerOptions;
using testsupport::RecordedRequest;
using testsupport::TestCertificateAuthority;

namespace {

// Fixture for requests that advance only when frames are pumped: a test calls Send, then drives
// Pump through PumpUntil or Run until the completion has been delivered. Log lines are collected
// for later checks, and the test CA's certificate is written to a temporary directory for requests
// that should accept the TLS test servers. The request system and the log are global, so both are
// reset after each test.
class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures this fixture and writes to its members, so it must not be used once
        // the fixture is destroyed. The lock allows lines to come from a thread other than the
        // test's.
        engine::Log::SetSink([this](engine::LogType type, std::string_view line) {
            std::lock_guard lock(m_logMutex);
            m_log.emplace_back(type, std::string(line));
        });
        // TlsServer takes its certificates from the same shared CA, so a request given this file
        // can verify them.
        m_caFile = TestCertificateAuthority::Shared().WriteCaFile(m_dir.path()).string();
    }

    void TearDown() override {
        // Requests are reset while the sink is still in place, so a line logged during that step
        // is still captured. The fixture's members are destroyed only after this method.
        WebRequests::ResetForTests();
        engine::Log::ResetForTests();
    }

    // Drives frames (Pump) until done() holds; false after the deadline. Generous for slow CI.
    static bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Counted before Pump so that a completion reads the number of the frame it runs in.
            // The condition is tested before the deadline, so one that comes true in the last
            // frame still counts as met.
            ++s_pumps;
            WebRequests::Pump();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Waits between frames instead of spinning. The condition may also depend on the
            // server, as in the tests that wait for RequestCount().
            WebRequests::WaitForActivity(20);
        }
    }

    // Sends and pumps until the completion ran; the completion must run exactly once.
    std::shared_ptr<WebRequest> Run(WebRequestOptions options) {
        int calls = 0;
        auto request = WebRequests::Send(std::move(options), [&calls](const WebRequest&) { ++calls; });
        // Send must return before the completion runs, even for a request that is known to fail at
        // once.
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(PumpUntil([&] { return calls > 0; })) << "no completion for " << request->Url();
        // Three more frames give a repeated completion the chance to show up before the exact
        // count is checked.
        for (int i = 0; i < 3; ++i) WebRequests::Pump();
        EXPECT_EQ(calls, 1);
        return request;
    }

    // Starts a TLS server with one resource, using a certificate of the given kind. The caller
    // owns the server and must keep it alive until its request has ended. Whether the client
    // accepts it is decided by the request's certificate options.
    std::unique_ptr<HttpServer> TlsServer(CertKind kind) {
        HttpServerOptions options;
        options.tls = true;
        options.credential = TestCertificateAuthority::Shared().Server(kind);
        auto server = std::make_unique<HttpServer>(options);
        server->Serve("/secure", HttpReply::Text(200, "secret"));
        return server;
    }

    // Takes the same lock as the sink. The type must match exactly, the text only as a substring,
    // so tests need not repeat whole messages.
    bool Logged(engine::LogType type, const std::string& fragment) {
        std::lock_guard lock(m_logMutex);
        for (const auto& [t, line] : m_log)
            if (t == type && line.find(fragment) != std::string::npos) return true;
        return false;
    }

    // Static because PumpUntil is. It is not set back between tests, so only comparisons between
    // two readings mean anything.
    static inline int s_pumps = 0;  // frames driven so far; completions see the current one
    testsupport::TempDir m_dir;
    std::string m_caFile;
    std::mutex m_logMutex;
    std::vector<std::pair<engine::LogType, std::string>> m_log;
};

// Turns a PEM certificate into DER bytes, the form held by CertificateChain::der, so that
// certificates can be compared as strings. The text must contain a readable certificate.
std::string DerOfPem(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // With a null output, i2d_X509 only returns the length needed. The second call writes the
    // bytes and moves the pointer it is given past them, which is why a separate variable is
    // passed.
    int length = i2d_X509(cert, nullptr);
    std::string der(static_cast<size_t>(length), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(cert, &out);
    X509_free(cert);
    return der;
}

}  // namespace

TEST_F(WebRequestTest, GetSucceedsWithStatusHeadersAndBody) {
    HttpServer server;
    HttpReply reply = HttpReply::Text(200, "hello world");
    // The blanks around 42 must be gone when the value is read back, and the lookup uses a
    // different letter case from the one sent here.
    reply.headers.emplace_back("X-Answer", "  42 ");
    server.Serve("/hello", reply);

    // The reply is registered without the query, while the target recorded by the server still
    // includes it.
    auto request = Run(WebRequestOptions::Get(server.Url("/hello?a=1")));
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Body(), "hello world");
    EXPECT_EQ(request->ResponseHeader("x-answer"), "42");
    EXPECT_EQ(request->ResponseHeader("content-type"), "text/plain");
    EXPECT_EQ(request->ResponseHeader("Missing"), "");
    // "hello world" is 11 bytes. Received and announced sizes agree, so the progress is exactly 1.
    EXPECT_EQ(request->DownloadedBytes(), 11u);
    EXPECT_EQ(request->ExpectedBytes(), 11);
    EXPECT_EQ(request->DownloadProgress(), 1.0f);
    EXPECT_EQ(server.LastRequest().method, "GET");
    EXPECT_EQ(server.LastRequest().target, "/hello?a=1");
    // A delivered request is no longer counted, although the test still holds its handle.
    EXPECT_EQ(WebRequests::RunningCount(), 0u);
}

TEST_F(WebRequestTest, ErrorStatusesAreProtocolErrorsWithTheStatusAndBody) {
    HttpServer server;
    for (int status : {400, 404, 500, 503}) {
        SCOPED_TRACE(status);
        server.Serve("/status", HttpReply::Status(status));
        auto request = Run(WebRequestOptions::Get(server.Url("/status")));
        EXPECT_EQ(request->Result(), WebRequestResult::ProtocolError);
        EXPECT_EQ(request->ResponseCode(), status);
        EXPECT_EQ(request->Body(), HttpReply::Status(status).body);
        // rfind from position 0 is a starts-with test: the error begins with the status line,
        // whatever reason phrase follows it.
        EXPECT_EQ(request->Error().rfind("HTTP/1.1 " + std::to_string(status), 0), 0u) << request->Error();
    }
    auto missing = Run(WebRequestOptions::Get(server.Url("/nothing-here")));
    EXPECT_EQ(missing->Result(), WebRequestResult::ProtocolError);
    EXPECT_EQ(missing->Error(), "HTTP/1.1 404 Not Found");
}

TEST_F(WebRequestTest, RefusedConnectionIsAConnectionError) {
    testsupport::ClosedPort closed;
    auto request = Run(WebRequestOptions::Get(closed.Url("/x")));
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    // No HTTP answer arrived, so there is no status to report. Protocol errors, in contrast, carry
    // the server's code.
    EXPECT_EQ(request->ResponseCode(), 0);
    EXPECT_FALSE(request->Error().empty());
    EXPECT_TRUE(Logged(engine::LogType::Warning, "[WebRequest]GET " + closed.Url("/x") + " failed: "));
}

TEST_F(WebRequestTest, CertificatesAreFullyVerified) {
    // Each row combines a server certificate, the trust given to the test CA and the host name
    // used in the URL. One mismatch is enough to fail; the two successful rows show that the valid
    // certificate covers both the IP address and the name.
    struct Case {
        const char* name;
        CertKind kind;
        bool trustTestCa;
        const char* host;
        WebRequestResult expected;
    } cases[] = {
        {"untrusted (system roots only)", CertKind::Valid, false, "127.0.0.1", WebRequestResult::ConnectionError},
        {"wrong name", CertKind::WrongName, true, "127.0.0.1", WebRequestResult::ConnectionError},
        {"wrong name by DNS", CertKind::WrongName, true, "localhost", WebRequestResult::ConnectionError},
        {"expired", CertKind::Expired, true, "127.0.0.1", WebRequestResult::ConnectionError},
        {"trusted by IP", CertKind::Valid, true, "127.0.0.1", WebRequestResult::Success},
        {"trusted by name", CertKind::Valid, true, "localhost", WebRequestResult::Success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = TlsServer(c.kind);
        WebRequestOptions options = WebRequestOptions::Get(server->UrlForHost(c.host, "/secure"));
        // Left unset in the first row, whose otherwise valid certificate then fails because the
        // test CA is not among the system's roots.
        if (c.trustTestCa) options.certificate.caFile = m_caFile;
        auto request = Run(options);
        EXPECT_EQ(request->Result(), c.expected) << request->Error();
        if (c.expected == WebRequestResult::Success) {
            EXPECT_EQ(request->Body(), "secret");
            EXPECT_TRUE(server->LastRequest().tls);
        } else {
            EXPECT_EQ(server->RequestCount(), 0u);  // nothing was sent to a rejected server
            EXPECT_TRUE(request->Body().empty());
        }
    }
}

TEST_F(WebRequestTest, CertificateCheckAddsToFullVerification) {
    auto server = TlsServer(CertKind::Valid);
    const auto& ca = TestCertificateAuthority::Shared();
    const std::string leafDer = DerOfPem(ca.Server(CertKind::Valid).certificatePem);
    const std::string rootDer = DerOfPem(ca.CaCertificatePem());

    // Accepting hook: sees the verified chain, leaf first, root last.
    std::vector<engine::CertificateChain> seen;
    WebRequestOptions pinned = WebRequestOptions::Get(server->Url("/secure"));
    pinned.certificate.caFile = m_caFile;
    pinned.certificate.accept = [&](const engine::CertificateChain& chain) {
        seen.push_back(chain);
        // Pins the leaf byte for byte. An empty chain is refused before front() is called, since
        // front() on an empty vector is undefined.
        return !chain.der.empty() && chain.der.front() == leafDer;
    };
    auto ok = Run(pinned);
    EXPECT_EQ(ok->Result(), WebRequestResult::Success) << ok->Error();
    // One handshake asks the hook once. The assertions stop the test here if the chain is absent,
    // because the next lines index into it. Two entries mean the root signed the leaf directly.
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].der.size(), 2u);
    EXPECT_EQ(seen[0].der.back(), rootDer);

    // A plain request leaves a kept-alive connection behind; a rejecting hook must still be asked.
    WebRequestOptions plain = WebRequestOptions::Get(server->Url("/secure"));
    plain.certificate.caFile = m_caFile;
    EXPECT_EQ(Run(plain)->Result(), WebRequestResult::Success);
    int rejections = 0;
    // Copied from the plain request, so the URL and CA file are the same and the open connection
    // would suit this request too.
    WebRequestOptions rejecting = plain;
    rejecting.certificate.accept = [&](const engine::CertificateChain&) {
        ++rejections;
        return false;
    };
    auto rejected = Run(rejecting);
    // This would be 0 if the request had gone out over the kept connection without a new check.
    EXPECT_EQ(rejections, 1);
    EXPECT_EQ(rejected->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(rejected->Error(), "Server certificate rejected by the request's certificate check");

    // A hook that throws rejects too, and the fault is logged.
    WebRequestOptions throwing = plain;
    throwing.certificate.accept = [](const engine::CertificateChain&) -> bool { throw std::runtime_error("pin store broken"); };
    EXPECT_EQ(Run(throwing)->Result(), WebRequestResult::ConnectionError);
    EXPECT_TRUE(Logged(engine::LogType::Error, "[WebRequest]certificate check threw: pin store broken"));

    // The hook cannot widen trust: a wrong-name server fails even with an accept-all hook.
    auto wrong = TlsServer(CertKind::WrongName);
    WebRequestOptions acceptAll = WebRequestOptions::Get(wrong->Url("/secure"));
    acceptAll.certificate.caFile = m_caFile;
    acceptAll.certificate.accept = [](const engine::CertificateChain&) { return true; };
    EXPECT_EQ(Run(acceptAll)->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(wrong->RequestCount(), 0u);
}

TEST_F(WebRequestTest, TimeoutsEndStalledRequests) {
    HttpServer server;
    HttpReply stalled;
    stalled.stall = true;
    server.Serve("/stall", stalled);
    HttpServerOptions tlsOptions;
    tlsOptions.tls = true;
    HttpServer silent(tlsOptions);
    silent.SetStallConnections(true);  // accepts, never completes the handshake

    // The two URLs stall in different phases: the first waits for an HTTP answer, the second for
    // the TLS handshake. The timeout has to cover both.
    for (std::string url : {server.Url("/stall"), silent.Url("/stall")}) {
        SCOPED_TRACE(url);
        WebRequestOptions options = WebRequestOptions::Get(url);
        options.timeoutMs = 300;
        options.certificate.caFile = m_caFile;
        auto start = std::chrono::steady_clock::now();
        auto request = Run(options);
        EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
        EXPECT_NE(request->Error().find("Timeout"), std::string::npos) << request->Error();
        auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, 250ms);  // libcurl's clock rounds to milliseconds
        // Well below the 30 s limit of PumpUntil, so it was the request's own timeout that ended
        // it, while a slow machine still has room.
        EXPECT_LT(elapsed, 20s);
    }
}

TEST_F(WebRequestTest, PutAndPostBodiesArriveByteExactWithTheirHeaders) {
    HttpServer server;
    // One route serves both methods and echoes the method as the body, which is compared with the
    // case's name below.
    server.Route("", "/upload", [](const RecordedRequest& r) { return HttpReply::Text(201, r.method); });
    // The s suffix keeps the whole literal. Read as a C string it would be empty, because it
    // begins with a zero byte. The line break and the 0xff byte would reveal any treatment of the
    // body as text.
    std::string binary = "\0\x01\x02 binary \r\n\xff body"s;
    binary += testsupport::GeneratedBytes(0, 200000);  // large enough that libcurl would ask for 100-continue

    struct Case {
        engine::WebRequestMethod method;
        const char* name;
    } cases[] = {{engine::WebRequestMethod::Put, "PUT"}, {engine::WebRequestMethod::Post, "POST"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous pass's request, so that the count of 1 below holds for each method.
        server.ClearRequests();
        WebRequestOptions options;
        options.method = c.method;
        options.url = server.Url("/upload?v=2");
        options.body = binary;
        options.headers = {{"Content-Type", "application/x-harbel"}, {"X-First", "1"}, {"X-Second", "two words"},
            {"X-Empty", ""}};
        auto request = Run(options);
        EXPECT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
        EXPECT_EQ(request->ResponseCode(), 201);
        EXPECT_EQ(request->Body(), c.name);
        EXPECT_EQ(request->UploadProgress(), 1.0f);

        ASSERT_EQ(server.RequestCount(), 1u);
        RecordedRequest r = server.LastRequest();
        EXPECT_EQ(r.head.rfind(std::string(c.name) + " /upload?v=2 HTTP/1.1\r\n", 0), 0u) << r.head;
        EXPECT_EQ(r.body, binary);
        EXPECT_FALSE(r.chunked);
        // With a known length, the raw bytes are just the head followed by the body. Chunked
        // sending would put size lines in between.
        EXPECT_EQ(r.raw, r.head + binary);
        EXPECT_EQ(r.Header("Content-Length"), std::to_string(binary.size()));
        // The caller's type must replace the default application/octet-stream, not be sent next to
        // it.
        EXPECT_EQ(r.HeaderCount("Content-Type"), 1);
        // The headers must appear in the given order, including the one without a value. libcurl
        // needs care here: it reads "Name:" with nothing after it as a request to remove a header,
        // and "Name;" as one to send it empty.
        EXPECT_NE(r.head.find("\r\nContent-Type: application/x-harbel\r\nX-First: 1\r\nX-Second: two words\r\nX-Empty:\r\n"),
            std::string::npos)
            << r.head;
        // Without Expect, the body is sent straight away and does not wait for an interim 100
        // answer.
        EXPECT_FALSE(r.HasHeader("Expect"));
    }

    // Without a Content-Type the body is declared as plain bytes, not as a form.
    server.ClearRequests();
    auto put = Run(WebRequestOptions::Put(server.Url("/upload"), "raw"));
    EXPECT_EQ(put->Result(), WebRequestResult::Success);
    EXPECT_EQ(server.LastRequest().Header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(server.LastRequest().body, "raw");
}

TEST_F(WebRequestTest, InvalidRequestsFailWithoutBeingSent) {
    HttpServer server;
    server.Serve("/", HttpReply::Text(200, "ok"));
    struct Case {
        const char* name;
        WebRequestOptions options;
        // Null where only the failure is checked and not its wording.
        const char* error;
    } cases[] = {
        {"header injection", [&] {
             // Built in a lambda that is called on the spot, since the headers are set after Get()
             // returns and an initialiser has room for one expression only.
             auto o = WebRequestOptions::Get(server.Url("/"));
             // Sent as it stands, the line break would end this header and start a second one,
             // X-Injected. The whole request is refused instead of sending a shortened value.
             o.headers = {{"X-Evil", "a\r\nX-Injected: 1"}};
             return o;
         }(), "Invalid value of request header 'X-Evil'"},
        {"bad header name", [&] {
             auto o = WebRequestOptions::Get(server.Url("/"));
             // A space is not allowed in an HTTP header name.
             o.headers = {{"Bad Name", "v"}};
             return o;
         }(), "Invalid request header name 'Bad Name'"},
        {"empty url", WebRequestOptions::Get(""), "Empty URL"},
        {"other scheme", WebRequestOptions::Get("file:///etc/passwd"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Run also requires that these early refusals are delivered once, by a later Pump, like
        // the outcome of any other request.
        auto request = Run(c.options);
        EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
        if (c.error) {
            EXPECT_EQ(request->Error(), c.error);
        }
        EXPECT_TRUE(request->Body().empty());
    }
    // The server is listening and has a reply for "/", so a count of 0 shows that the bad headers
    // were refused before anything was sent.
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(WebRequestTest, CompletionIsNeverSynchronous) {
    HttpServer server;
    server.Serve("/fast", HttpReply::Text(200, "quick"));
    testsupport::ClosedPort closed;

    int calls = 0;
    // Frame numbers taken from s_pumps; -1 means not reached yet.
    int innerSentAt = -1, innerDoneAt = -1;
    std::shared_ptr<WebRequest> inner;
    auto outer = WebRequests::Send(WebRequestOptions::Get(server.Url("/fast")), [&](const WebRequest& done) {
        ++calls;
        EXPECT_TRUE(done.IsDone());
        innerSentAt = s_pumps;
        // Sent from inside a completion, and so from inside Pump: the request system has to accept
        // a new request while it is delivering others.
        inner = WebRequests::Send(WebRequestOptions::Get(server.Url("/fast")), [&](const WebRequest&) {
            ++calls;
            innerDoneAt = s_pumps;
        });
        EXPECT_FALSE(inner->IsDone());
    });
    auto failing = WebRequests::Send(WebRequestOptions::Get(""), [&](const WebRequest&) { ++calls; });
    auto refused = WebRequests::Send(WebRequestOptions::Get(closed.Url()), [&](const WebRequest&) { ++calls; });
    // Neither the empty URL nor the closed port may call back from within Send.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(outer->IsDone());
    EXPECT_TRUE(failing->IsDone());  // known to fail at once, still delivered by the next Pump
    // Outer, failing and refused. A request that is done but not yet delivered still counts as
    // running.
    EXPECT_EQ(WebRequests::RunningCount(), 3u);
    EXPECT_EQ(server.RequestCount(), 0u);  // nothing moves between frames

    // Four completions: outer, inner, failing and refused. Their order is left open, except that
    // inner can only follow outer.
    ASSERT_TRUE(PumpUntil([&] { return calls == 4; }));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Body(), "quick");
    EXPECT_GT(innerDoneAt, innerSentAt);  // a request sent from a completion ends in a later frame
    for (int i = 0; i < 5; ++i) WebRequests::Pump();
    EXPECT_EQ(calls, 4);
}

TEST_F(WebRequestTest, AbortCompletesOnceWithAClearError) {
    HttpServer server;
    HttpReply stalled;
    stalled.stall = true;
    server.Serve("/stall", stalled);
    server.Serve("/fast", HttpReply::Text(200, "done"));

    int calls = 0;
    auto request = WebRequests::Send(WebRequestOptions::Get(server.Url("/stall")), [&](const WebRequest& r) {
        ++calls;
        EXPECT_EQ(r.Result(), WebRequestResult::ConnectionError);
        EXPECT_EQ(r.Error(), "Request aborted");
    });
    // Waits until the server has the request, so that the abort hits one that is in flight.
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    request->Abort();
    EXPECT_TRUE(request->IsDone());
    // Abort settles the result at once but leaves the callback to the next Pump, so the caller is
    // not called back from inside its own Abort call.
    EXPECT_EQ(calls, 0);
    // Repeated aborts, here before delivery and again after it, must not produce a second
    // completion.
    request->Abort();
    WebRequests::Pump();
    EXPECT_EQ(calls, 1);
    request->Abort();
    for (int i = 0; i < 3; ++i) WebRequests::Pump();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Logged(engine::LogType::Warning, "failed"));  // an abort is not a failure to report

    // Aborting before the first Pump, and aborting a finished request, change nothing else.
    auto early = WebRequests::Send(WebRequestOptions::Get(server.Url("/fast")));
    // This request has no completion, so its outcome is read from the handle.
    early->Abort();
    WebRequests::Pump();
    EXPECT_EQ(early->Error(), "Request aborted");
    auto finished = Run(WebRequestOptions::Get(server.Url("/fast")));
    finished->Abort();
    EXPECT_EQ(finished->Result(), WebRequestResult::Success);
    EXPECT_EQ(finished->Body(), "done");
}

TEST_F(WebRequestTest, DroppedCompletionAndDroppedHandle) {
    HttpServer server;
    server.Serve("/fast", HttpReply::Text(200, "x"));
    bool called = false;
    auto request = WebRequests::Send(WebRequestOptions::Get(server.Url("/fast")), [&](const WebRequest&) { called = true; });
    // Cleared before the first Pump, so the request runs to its end with nobody to tell.
    request->SetCompletion(nullptr);  // the owner went away
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    // IsDone() can turn true before delivery, so one more frame is run before concluding that the
    // callback was dropped.
    WebRequests::Pump();
    EXPECT_FALSE(called);

    // Nobody holds the handle: the request still runs to its completion.
    std::string body;
    // The returned pointer is discarded at once, so the request system must hold its own reference
    // until the callback has run.
    WebRequests::Send(WebRequestOptions::Get(server.Url("/fast")), [&](const WebRequest& r) { body = r.Body(); });
    ASSERT_TRUE(PumpUntil([&] { return !body.empty(); }));
    EXPECT_EQ(body, "x");
}

TEST_F(WebRequestTest, BrokenAnswers) {
    HttpServer server;
    HttpReply cut = HttpReply::Generated(100000);
    // The reply announces 100000 bytes, but the connection ends after the first 1000.
    cut.cutAfterBodyBytes = 1000;
    server.Serve("/cut", cut);
    server.Serve("/big", HttpReply::Generated(5000));
    // The s suffix is needed here too, because the data contains zero bytes that would cut a C
    // string short.
    HttpReply gzip = HttpReply::Text(200, "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x57\x48\xaf\xca"
                                          "\x2c\x50\x28\xcf\x2f\xca\x49\x51\xc8\x20\x5d\x00\x00\x74\x90\x91\x30\x44\x00\x00\x00"s);
    gzip.headers.emplace_back("Content-Encoding", "gzip");
    server.Serve("/gzip", gzip);
    HttpReply notGzip = HttpReply::Text(200, "this is not gzip at all");
    notGzip.headers.emplace_back("Content-Encoding", "gzip");
    server.Serve("/not-gzip", notGzip);
    HttpReply garbage;
    garbage.rawResponse = "NOT HTTP AT ALL\r\n\r\n";
    server.Serve("/garbage", garbage);

    auto cutRequest = Run(WebRequestOptions::Get(server.Url("/cut")));
    EXPECT_EQ(cutRequest->Result(), WebRequestResult::ConnectionError);
    // The status line arrived before the cut, so the code and the first 1000 bytes stay readable
    // although the result is an error. Callers must check Result() and not rely on the code alone.
    EXPECT_EQ(cutRequest->ResponseCode(), 200);
    EXPECT_EQ(cutRequest->Body(), testsupport::GeneratedBytes(0, 1000));
    EXPECT_EQ(cutRequest->ExpectedBytes(), 100000);
    EXPECT_LT(cutRequest->DownloadProgress(), 1.0f);

    WebRequestOptions limited = WebRequestOptions::Get(server.Url("/big"));
    // The reply has 5000 bytes, so this limit is crossed during the download. What is kept of the
    // body must not exceed it.
    limited.maxBodyBytes = 4096;
    auto tooLarge = Run(limited);
    EXPECT_EQ(tooLarge->Result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(tooLarge->Error(), "Response body exceeds the limit of 4096 bytes");
    EXPECT_LE(tooLarge->Body().size(), 4096u);
    // The limit is inclusive: a body of exactly 5000 bytes passes.
    limited.maxBodyBytes = 5000;
    EXPECT_EQ(Run(limited)->Result(), WebRequestResult::Success);

    WebRequestOptions gzipOptions = WebRequestOptions::Get(server.Url("/gzip"));
    gzipOptions.headers = {{"Accept-Encoding", "gzip"}};
    auto decoded = Run(gzipOptions);
    EXPECT_EQ(decoded->Result(), WebRequestResult::Success) << decoded->Error();
    std::string expected;
    for (int i = 0; i < 4; ++i) expected += "hello gzip world ";
    EXPECT_EQ(decoded->Body(), expected);
    EXPECT_EQ(server.LastRequest().Header("Accept-Encoding"), "gzip");

    // Same options, but this reply claims gzip for plain text. It arrives complete and cannot be
    // decoded, which makes it a data processing error and not a connection error.
    gzipOptions.url = server.Url("/not-gzip");
    auto undecodable = Run(gzipOptions);
    EXPECT_EQ(undecodable->Result(), WebRequestResult::DataProcessingError) << undecodable->Error();

    // Without a valid HTTP status line there is no protocol status to report, so this counts as a
    // connection error.
    EXPECT_EQ(Run(WebRequestOptions::Get(server.Url("/garbage")))->Result(), WebRequestResult::ConnectionError);
}

TEST_F(WebRequestTest, ReportsProgressOfASlowDownload) {
    HttpServer server;
    // The last argument, 5, must match the one given to GeneratedBytes below, or the expected
    // bytes would differ.
    HttpReply slow = HttpReply::Generated(64 * 1024, 5);
    // 64 KiB in steps of 8 KiB makes eight pieces. The pauses between them spread the download
    // over several frames, so that partial progress can be observed.
    slow.throttleBytes = 8 * 1024;
    slow.throttlePauseMs = 30;
    server.Serve("/slow", slow);

    auto request = WebRequests::Send(WebRequestOptions::Get(server.Url("/slow")));
    std::vector<float> progress;
    ASSERT_TRUE(PumpUntil([&] {
        float p = request->DownloadProgress();
        // A reading is stored only when it differs from the one before, so the size counts changes
        // and not frames.
        if (progress.empty() || p != progress.back()) progress.push_back(p);
        return request->IsDone();
    }));
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(request->Body(), testsupport::GeneratedBytes(0, 64 * 1024, 5));
    EXPECT_EQ(request->ExpectedBytes(), 64 * 1024);
    // Progress must not go backwards.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(progress.size(), 3u);  // some readings between nothing and done
    EXPECT_EQ(progress.back(), 1.0f);
}

TEST_F(WebRequestTest, FaultsInCompletionsAreLoggedAndOthersStillRun) {
    HttpServer server;
    server.Serve("/", HttpReply::Text(200, "x"));
    int done = 0;
    WebRequests::Send(WebRequestOptions::Get(server.Url("/")), [](const WebRequest&) { throw std::runtime_error("callback fault"); });
    WebRequests::Send(WebRequestOptions::Get(server.Url("/")), [&](const WebRequest&) { ++done; });
    // Also waits for the running count, since the second request may finish first while the
    // throwing one is still pending.
    ASSERT_TRUE(PumpUntil([&] { return done == 1 && WebRequests::RunningCount() == 0; }));
    EXPECT_TRUE(Logged(engine::LogType::Exception, "callback fault"));
}

TEST_F(WebRequestTest, ReusesConnectionsAndFollowsRedirects) {
    HttpServer server;
    server.Serve("/target", HttpReply::Text(200, "landed"));
    HttpReply moved = HttpReply::Status(302);
    moved.headers.emplace_back("Location", "/target");
    server.Serve("/moved", moved);

    auto followed = Run(WebRequestOptions::Get(server.Url("/moved")));
    EXPECT_EQ(followed->Result(), WebRequestResult::Success);
    EXPECT_EQ(followed->ResponseCode(), 200);
    EXPECT_EQ(followed->Body(), "landed");
    EXPECT_EQ(followed->ResponseHeader("Location"), "");  // headers of the last answer only

    WebRequestOptions noRedirects = WebRequestOptions::Get(server.Url("/moved"));
    // With no redirects allowed, the 302 itself becomes the answer. It counts as a success and
    // keeps its Location header, so the caller has to look at the code.
    noRedirects.maxRedirects = 0;
    auto stopped = Run(noRedirects);
    EXPECT_EQ(stopped->Result(), WebRequestResult::Success);
    EXPECT_EQ(stopped->ResponseCode(), 302);
    EXPECT_EQ(stopped->ResponseHeader("Location"), "/target");
    // The followed request took two, /moved and /target, and the other one took /moved alone.
    EXPECT_EQ(server.RequestCount(), 3u);
    EXPECT_EQ(server.ConnectionCount(), 1);  // one kept-alive connection served all three
}

TEST_F(WebRequestTest, ShutdownDropsEverythingWithoutCallingBack) {
    HttpServer server;
    HttpReply stalled;
    stalled.stall = true;
    server.Serve("/stall", stalled);
    server.Serve("/fast", HttpReply::Text(200, "again"));
    bool called = false;
    auto request = WebRequests::Send(WebRequestOptions::Get(server.Url("/stall")), [&](const WebRequest&) { called = true; });
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    // The pending request is marked as aborted, so whoever holds the handle sees it as done. Its
    // callback is dropped, unlike after Abort(), where the next Pump would deliver it.
    WebRequests::ShutdownForTests();
    EXPECT_EQ(WebRequests::RunningCount(), 0u);
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Error(), "Request aborted");
    WebRequests::Pump();
    EXPECT_FALSE(called);

    auto again = Run(WebRequestOptions::Get(server.Url("/fast")));  // usable again afterwards
    EXPECT_EQ(again->Body(), "again");
}
