/*
 * Runs real DevServer instances on the loopback address and checks them from outside: by HTTP,
 * HTTPS and UDP replies, the records they write, and their summary, log and error texts. The
 * fixture starts a new server with its own folders and client for each of its tests, while tests
 * of TLS, options, logging and lifetime build their own. Within a test the order of requests
 * matters, because injected failures, duplicate detection and counters build up in the server.
 */
#include "dev_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <functional>
#include <mutex>
#include <vector>

#include "signature_check.h"
#include "support/inflate.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace devserver {
namespace {

class DevServerTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests may use the server and
    // client without checking that the start worked.
    void SetUp() override {
        testsupport::WriteFile(root.path() / "hotfix" / "1.0.0" / "catalog_1.0.0.hash", "abc");
        options.root = root.path();
        options.out = out.path();
        options.maxSeconds = 60;
        server = std::make_unique<DevServer>(options);
        ASSERT_TRUE(server->Start());
        // The port is read back from the started server, so the client follows whatever number it
        // got.
        client = std::make_unique<httplib::Client>("127.0.0.1", server->httpPort());
    }
    // Members are destroyed in reverse order: client, server, options, then the folders. Keep the
    // folders first, so that the server is gone before they are.
    testsupport::TempDir root, out;
    Options options;
    std::unique_ptr<DevServer> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(DevServerTest, ServesTheContentTreeAndRefusesEscapes) {
    auto ok = client->Get("/hotfix/1.0.0/catalog_1.0.0.hash");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "abc");
    EXPECT_EQ(client->Get("/hotfix/1.0.0/missing")->status, 404);
    // One step down and two up lead out of the content root. The answer is the same 404 as for a
    // file that is merely missing.
    EXPECT_EQ(client->Get("/hotfix/../../etc/passwd")->status, 404);
    // The next two file requests use up the two failures and the third is served again, so an
    // extra request in between could shift the expected codes.
    client->Post("/__control/cdn?fail=2", "", "text/plain");
    EXPECT_EQ(client->Get("/hotfix/1.0.0/catalog_1.0.0.hash")->status, 503);
    EXPECT_EQ(client->Get("/hotfix/1.0.0/catalog_1.0.0.hash")->status, 503);
    EXPECT_EQ(client->Get("/hotfix/1.0.0/catalog_1.0.0.hash")->status, 200);
}

// A CDN file goes gzip-encoded only to a request that accepts gzip, and decodes to the file's bytes.
TEST_F(DevServerTest, CdnFilesAreGzippedForClientsThatAcceptIt) {
    // 4096 equal bytes compress well, unlike the three-byte hash file requested at the end of the
    // test.
    const std::string bundle(4096, 'b');
    testsupport::WriteFile(root.path() / "hotfix" / "1.0.0" / "bundles" / "a.bundle", bundle);
    // Without this the library would unpack the body itself, and the test could not compare what
    // was really sent.
    client->set_decompress(false);
    // A weight of 0 refuses gzip, while 0.5 still accepts it even though deflate is rated higher.
    struct Row {
        const char* accept;
        bool gzipped;
    } rows[] = {{"gzip, deflate", true}, {"deflate;q=1, gzip;q=0.5", true}, {"gzip;q=0", false}, {"identity", false}, {"", false}};
    for (const Row& row : rows) {
        httplib::Headers h;
        if (*row.accept) h.emplace("Accept-Encoding", row.accept);
        auto res = client->Get("/hotfix/1.0.0/bundles/a.bundle", h);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Encoding") == "gzip", row.gzipped) << row.accept;
        // A body that does not inflate turns into an empty text, which cannot equal the bundle, so
        // the row fails with its header named.
        EXPECT_EQ(row.gzipped ? testsupport::Inflate(res->body, 31).value_or("") : res->body, bundle) << row.accept;
    }
    // A file gzip cannot make smaller goes as it is.
    EXPECT_EQ(client->Get("/hotfix/1.0.0/catalog_1.0.0.hash", httplib::Headers{{"Accept-Encoding", "gzip"}})->get_header_value("Content-Encoding"), "");
    // Two of the five rows were sent compressed; the small file, although gzip was accepted for
    // it, does not count.
    EXPECT_NE(server->Summary().find("cdn gzip=2"), std::string::npos) << server->Summary();
}

// With a certificate and key the HTTP port speaks https: a client trusting the authority gets the
// content tree, a plain HTTP client gets nothing; half a credential is refused.
TEST(DevServerTlsTest, ServesHttpsWithTheGivenCertificate) {
    testsupport::TempDir root, out, tls;
    testsupport::WriteFile(root.path() / "hotfix" / "1.0.0" / "catalog_1.0.0.hash", "abc");
    testsupport::TestCertificateAuthority::Shared().WriteAll(tls.path());
    Options options;
    options.root = root.path();
    options.out = out.path();
    options.maxSeconds = 60;
    options.tlsCertificate = tls.path() / "server.pem";
    options.tlsKey = tls.path() / "server.key";
    // Copied while both TLS paths are set, so that the last check differs from the working setup
    // only in the missing key.
    Options halfCredential = options;
    DevServer server(options);
    ASSERT_TRUE(server.Start());
    httplib::SSLClient secure("127.0.0.1", server.httpPort());
    // Verification succeeds only against the test authority, so a good answer also proves that the
    // server presented the certificate given to it.
    secure.set_ca_cert_path((tls.path() / "ca.pem").c_str());
    secure.enable_server_certificate_verification(true);
    auto answer = secure.Get("/hotfix/1.0.0/catalog_1.0.0.hash");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->body, "abc");
    httplib::Client plain("127.0.0.1", server.httpPort());
    // A TLS port may leave a plain request unanswered; two seconds bound that wait.
    plain.set_read_timeout(2, 0);
    auto refused = plain.Get("/hotfix/1.0.0/catalog_1.0.0.hash");
    // Either outcome counts as refusal: no answer at all, or an answer other than 200.
    EXPECT_TRUE(!refused || refused->status != 200);
    server.Stop();

    halfCredential.tlsKey.clear();
    halfCredential.tlsCertificate = tls.path() / "server.pem";
    EXPECT_FALSE(DevServer(halfCredential).Start());
}

// All three posts carry the same Message-Id, so only the first may store its events.
TEST_F(DevServerTest, CollectorDropsRepeatedPostsAndBadBodies) {
    const std::string body = R"({"data":[{"event":"a","bi_id":"1"},{"event":"b","bi_id":"2"}],"c_time":1,"token":"t"})";
    httplib::Headers h{{"Message-Id", "77"}};
    EXPECT_EQ(client->Post("/dotJSON", h, body, "application/json")->status, 200);
    // A repeat is still answered 200, so a client that resends sees success although nothing more
    // is stored.
    EXPECT_EQ(client->Post("/dotJSON", h, body, "application/json")->status, 200);
    // The id is already known here, yet the answer is 400 and not the 200 of a repeat: a broken
    // body is not passed off as a duplicate.
    EXPECT_EQ(client->Post("/dotJSON", h, "{not json", "application/json")->status, 400);
    const std::string lines = testsupport::ReadFile(out.path() / "bi_records.jsonl");
    // One line per event, not per post: the first post gives two, and the repeat and the broken
    // body add none.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    EXPECT_NE(server->Summary().find("bi-duplicate-posts=1"), std::string::npos);
}

TEST_F(DevServerTest, ApiRequiresAValidSignature) {
    auto res = client->Post("/api/login", "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_NE(res->body.find("no Signature header"), std::string::npos);
    // Has the header's five fields, but the last holds only two digits, so the presence of a
    // header is not enough to pass.
    httplib::Headers h{{"Signature", "HMAC-SHA256;20260101T000000Z;content-type;SIGNED-PAYLOAD;00"}};
    EXPECT_EQ(client->Post("/api/login", h, "{}", "application/json")->status, 401);
}

TEST_F(DevServerTest, UdpGatewayAnswersOnlyDatagramsWithAGoodTrailer) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(server->udpPort()));
    // The explicit length keeps the zero bytes; built from the literal alone, the string would end
    // after its first byte.
    const std::string id("\x2a\0\0\0\0\0\0\0", 8);
    const std::string payload = id + "hello";
    const SignatureKeys keys = SignatureKeys::FromBuildSettings();
    const std::string good = payload + DatagramTrailer(payload, options.userId, 5, keys);
    // The same payload followed by sixteen bytes that were not computed from it.
    const std::string bad = payload + std::string(16, 'x');
    // The bad datagram goes first, so a reply to it would normally be the first one read below and
    // could show up as a wrong answer.
    for (const std::string* d : {&bad, &good})
        sendto(s, d->data(), d->size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Waits at most ten seconds, so a lost or refused datagram fails the test instead of blocking
    // in recv.
    pollfd p{s, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    char buf[256];
    const ssize_t n = recv(s, buf, sizeof buf, 0);
    // The reply repeats the eight id bytes in front of its text: 8 + 8 = 16 bytes here.
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), id + "ok:hello");
    close(s);
    EXPECT_NE(server->Summary().find("udp-accepted=1 udp-rejected=1"), std::string::npos) << server->Summary();
}

}  // namespace
}  // namespace devserver

namespace devserver {
namespace {

// A second server on a port the first one holds fails, naming the port; it never shares it.
TEST_F(DevServerTest, APortInUseIsAnErrorNamingItNotShared) {
    Options second = options;
    second.httpPort = server->httpPort();
    DevServer other(second);
    EXPECT_FALSE(other.Start());
    EXPECT_NE(other.error().find("127.0.0.1:" + std::to_string(server->httpPort())), std::string::npos) << other.error();
    Options udp = options;
    // A UDP port asked for by number must be free, unlike one merely taken over from the HTTP
    // port, which the next test covers.
    udp.udpPort = server->udpPort();
    DevServer otherUdp(udp);
    EXPECT_FALSE(otherUdp.Start());
    EXPECT_NE(otherUdp.error().find("UDP 127.0.0.1:" + std::to_string(server->udpPort())), std::string::npos) << otherUdp.error();
    // Every request still reaches the first server.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(client->Get("/hotfix/1.0.0/catalog_1.0.0.hash")->status, 200);
}

// Without a UDP port of its own the gateway shares the HTTP port's number, so one number reaches
// both (harbel-client --loopback-servers P); when another socket holds that UDP number it takes a
// free one rather than failing.
TEST_F(DevServerTest, TheGatewayTakesTheHttpPortNumberUnlessItIsTaken) {
    EXPECT_EQ(server->udpPort(), server->httpPort());
    Options second = options;
    second.httpPort = 0;
    DevServer holder(second);  // takes some free HTTP port and that number for UDP
    ASSERT_TRUE(holder.Start()) << holder.error();
    const int taken = holder.udpPort();
    // Frees the number for both protocols, so it can be bound for UDP alone and then asked for as
    // the HTTP port.
    holder.Stop();
    // Hold the UDP number only, then ask for that number as the HTTP port.
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<std::uint16_t>(taken));
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    second.httpPort = taken;
    DevServer third(second);
    ASSERT_TRUE(third.Start()) << third.error();
    EXPECT_EQ(third.httpPort(), taken);
    // HTTP keeps the requested number because TCP and UDP ports are separate; only the gateway
    // moves to another.
    EXPECT_NE(third.udpPort(), taken);
    EXPECT_GT(third.udpPort(), 0);
    close(s);
}

TEST(DevServerOptionsTest, BadOptionsAreErrorsNamingTheOption) {
    testsupport::TempDir root, out;
    // A regular file where the last row needs a folder: nothing can be created below it.
    testsupport::WriteFile(out.path() / "a-file", "x");
    struct Row {
        const char* name;
        std::function<void(Options&)> change;
        const char* error;  // "" the options work
    };
    // Each failing row spoils one setting of an otherwise working set, so the error must come from
    // that setting. 65536 is the first port number past the upper limit.
    const std::vector<Row> rows = {
        {"fine", [](Options&) {}, ""},
        {"no root", [](Options& o) { o.root.clear(); }, "--root is required"},
        {"missing root", [&](Options& o) { o.root = root.path() / "nope"; }, "is not a folder"},
        {"port too large", [](Options& o) { o.httpPort = 65536; }, "--port 65536 is outside 0..65535"},
        {"negative port", [](Options& o) { o.httpPort = -1; }, "--port -1 is outside"},
        {"udp port too large", [](Options& o) { o.udpPort = 70000; }, "--udp-port 70000"},
        {"negative time limit", [](Options& o) { o.maxSeconds = -5; }, "--max-seconds"},
        {"out below a file", [&](Options& o) { o.out = out.path() / "a-file" / "records"; }, "cannot be written"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, so no change carries over to the next.
        Options o;
        o.root = root.path();
        // The test does not create this folder, and the unchanged row still passes, so a missing
        // output folder is no error.
        o.out = out.path() / "records";
        row.change(o);
        std::string error;
        EXPECT_EQ(CheckOptions(o, error), std::string(row.error).empty()) << error;
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
        if (*row.error) {
            DevServer server(o);
            EXPECT_FALSE(server.Start());  // refused, not an abort
        }
    }
}

TEST(DevServerLogTest, EveryRequestGivesOneLineAndNoTimeLimitByDefault) {
    testsupport::TempDir root, out;
    testsupport::WriteFile(root.path() / "a.txt", "hello");
    Options o;
    EXPECT_EQ(o.maxSeconds, 0);
    o.root = root.path();
    o.out = out.path();
    // Declared before the server, so the mutex and the lines outlive it and the callback that
    // refers to them.
    std::mutex mutex;
    std::vector<std::string> lines;
    // The callback can run on a server thread, so both it and the final comparison take the lock.
    o.requestLog = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    };
    DevServer server(o);
    ASSERT_TRUE(server.Start()) << server.error();
    httplib::Client c("127.0.0.1", server.httpPort());
    ASSERT_EQ(c.Get("/a.txt")->status, 200);
    ASSERT_EQ(c.Get("/missing")->status, 404);
    // Stopped before the comparison, so no request is still being served when the lines are read.
    server.Stop();
    std::lock_guard lock(mutex);
    // Method, path, status and body size: "hello" is 5 bytes, and the 404 has no body.
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /a.txt 200 5", "GET /missing 404 0"}));
}

}  // namespace
}  // namespace devserver

namespace devserver {
namespace {

// A server stopped right after it started (no request ever made) stops; the HTTP library would
// otherwise start its loop after the stop and never end it.
TEST(DevServerLifeTest, AServerStoppedRightAfterItStartedStops) {
    testsupport::TempDir root, out;
    std::atomic<bool> done{false};
    // The cycles run on their own thread, so that a server that hangs cannot hang the test thread,
    // which watches the time.
    std::thread cycles([&] {
        for (int i = 0; i < 30; ++i) {  // before the mend, a few cycles were enough to hang
            Options o;
            o.root = root.path();
            o.out = out.path();
            // Neither a request nor a Stop() follows the start; the destructor at the end of each
            // pass has to end the server.
            DevServer server(o);
            // ASSERT would return from the lambda before `done` is set, and the test would then
            // wait out the full 60 seconds.
            if (!server.Start()) ADD_FAILURE() << server.error();
        }
        done = true;
    });
    // One limit for all 30 cycles together, on a clock that changes of the system time do not
    // affect.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) {
        std::fprintf(stderr, "a server did not stop within 60 s\n");
        std::_Exit(1);  // the stuck thread cannot be joined
    }
    // `done` is set by now, so the join returns promptly. It must come before the folders and the
    // flag, which the thread uses by reference, go out of scope.
    cycles.join();
}

}  // namespace
}  // namespace devserver
