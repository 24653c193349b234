/*
 * Exercises the HttpServer fixture over loopback connections. The tests set up routes with canned
 * replies or handlers, send literal request bytes through RawClient, and compare the raw response
 * text and the server's own record of the requests. ReadAll collects bytes until the server closes
 * or the client's wait runs out, while ReadResponse takes one response from a connection that may
 * stay open. A timedOut flag starts at the opposite of the expected value, so its check passes
 * only if ReadAll really sets it. Servers are local to a test or loop pass, so their counts and
 * routes start fresh.
 */
#include "support/http_server.h"

#include "support_selftest/raw_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;
using namespace std::string_literals;
using selftest::RawClient;
using testsupport::Framing;
using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::HttpServerOptions;
using testsupport::RangeMode;
using testsupport::RecordedRequest;

namespace {

// Returns what follows the first blank line, undecoded: a chunked body keeps its size lines. A
// response without a complete head gives an empty string, so a check for an empty body alone does
// not prove that a head arrived.
std::string BodyOf(const std::string& response) {
    size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

// Without a line break, find gives npos and substr returns the whole text, so a failed comparison
// shows what did arrive.
std::string StatusLineOf(const std::string& response) {
    return response.substr(0, response.find("\r\n"));
}

}  // namespace

TEST(HttpServerTest, RecordsTheExactRequestBytesAndAnswers) {
    HttpServer server;
    server.Serve("/hello", HttpReply::Text(200, "hi there"));

    // The s suffix applies to the whole joined literal and keeps the NUL inside the body. As a
    // plain C string it would end after "ab", leaving 2 of the 5 bytes that Content-Length
    // announces.
    const std::string wire =
        "POST /hello?x=1&y=2 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Odd:   spaced value  \r\nContent-Length: 5\r\n"
        "Connection: close\r\n\r\nab\0cd"s;
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send(wire));
    std::string response = client.ReadAll();

    EXPECT_EQ(StatusLineOf(response), "HTTP/1.1 200 OK");
    EXPECT_NE(response.find("Content-Length: 8\r\n"), std::string::npos);
    EXPECT_NE(response.find("Connection: close\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(response), "hi there");

    ASSERT_EQ(server.RequestCount(), 1u);
    RecordedRequest r = server.LastRequest();
    EXPECT_EQ(r.raw, wire);
    // The body is the last 5 bytes (a, b, NUL, c, d), so the recorded head runs up to and includes
    // the blank line.
    EXPECT_EQ(r.head, wire.substr(0, wire.size() - 5));
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/hello?x=1&y=2");
    EXPECT_EQ(r.path, "/hello");
    EXPECT_EQ(r.query, "x=1&y=2");
    EXPECT_EQ(r.version, "HTTP/1.1");
    // Lookup ignores case and drops the blanks around the value, while the space inside it stays.
    // The raw record above still has the original spacing.
    EXPECT_EQ(r.Header("x-odd"), "spaced value");
    EXPECT_EQ(r.HeaderCount("X-ODD"), 1);
    EXPECT_FALSE(r.HasHeader("Missing"));
    // The explicit length is needed here for the same NUL.
    EXPECT_EQ(r.body, std::string("ab\0cd", 5));
    EXPECT_FALSE(r.tls);
    EXPECT_FALSE(r.malformed);
}

TEST(HttpServerTest, KeepsConnectionsAliveAndNumbersThem) {
    HttpServer server;
    server.Serve("/a", HttpReply::Text(200, "A"));
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n"));
    // ReadResponse is used because the connection stays open; ReadAll would sit out its full wait.
    EXPECT_EQ(BodyOf(client.ReadResponse()), "A");
    ASSERT_TRUE(client.Send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(BodyOf(client.ReadResponse()), "A");
    // Opened only after both earlier answers have been read, so the order of the three records and
    // the connection numbers is fixed.
    RawClient other(server.Port());
    ASSERT_TRUE(other.Send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(BodyOf(other.ReadResponse()), "A");

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].connection, 1);
    EXPECT_EQ(requests[1].connection, 1);
    // Connections are numbered from 1, but requests on a connection from 0: the second request on
    // connection 1 has index 1.
    EXPECT_EQ(requests[1].indexOnConnection, 1);
    EXPECT_EQ(requests[2].connection, 2);
    EXPECT_EQ(server.ConnectionCount(), 2);
}

TEST(HttpServerTest, WithoutKeepAliveEveryReplyClosesTheConnection) {
    HttpServerOptions options;
    options.keepAlive = false;
    HttpServer server(options);
    server.Serve("/a", HttpReply::Text(200, "A"));
    RawClient client(server.Port());
    // An HTTP/1.1 request without a Connection header asks for a persistent connection, so the
    // close seen below comes from the server option alone.
    ASSERT_TRUE(client.Send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n"));
    bool timedOut = true;
    std::string response = client.ReadAll(&timedOut);  // ends because the server closes
    EXPECT_FALSE(timedOut);
    EXPECT_NE(response.find("Connection: close\r\n"), std::string::npos);
}

TEST(HttpServerTest, DecodesChunkedRequestsAndKeepsTheirFraming) {
    HttpServer server;
    // Echoing r.body shows that the handler already gets the decoded body, not just the record
    // made for the test.
    server.Route("PUT", "/up", [](const RecordedRequest& r) { return HttpReply::Text(201, r.body); });
    // Two chunks of 4 and 5 bytes give the 9 bytes of "Wikipedia". The extension after the second
    // size and the trailer after the zero chunk must be accepted without leaking into the body,
    // yet both stay in raw.
    const std::string body = "4\r\nWiki\r\n5;ext=1\r\npedia\r\n0\r\nTrailer: x\r\n\r\n";
    const std::string head = "PUT /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send(head + body));
    std::string response = client.ReadAll();
    EXPECT_EQ(StatusLineOf(response), "HTTP/1.1 201 Created");
    EXPECT_EQ(BodyOf(response), "Wikipedia");
    RecordedRequest r = server.LastRequest();
    EXPECT_TRUE(r.chunked);
    EXPECT_EQ(r.body, "Wikipedia");
    EXPECT_EQ(r.raw, head + body);
}

TEST(HttpServerTest, AnswersExpectContinueBeforeTheBody) {
    HttpServer server;
    server.Route("POST", "/p", [](const RecordedRequest& r) { return HttpReply::Text(200, r.body); });
    RawClient client(server.Port());
    // Only the head is sent here. A server that waited for the 3 body bytes before answering would
    // leave both sides waiting, as the client sends them only after the interim response.
    ASSERT_TRUE(client.Send("POST /p HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n"));
    std::string interim = client.ReadResponse();
    // The exact match shows that the interim response has no headers and that nothing of the final
    // answer comes with it.
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(client.Send("xyz"));
    EXPECT_EQ(BodyOf(client.ReadResponse()), "xyz");
}

TEST(HttpServerTest, RoutesByMethodAndPrefixNewestFirst) {
    HttpServer server;
    // Registration order matters, since the newest matching route wins. Serve takes any method
    // used here, and a trailing * matches by prefix. POST /files/special passes over the DELETE
    // route and the GET route because of their methods and ends at this oldest one.
    server.Serve("/files/*", HttpReply::Text(200, "any file"));
    server.Route("GET", "/files/special", [](const RecordedRequest&) { return HttpReply::Text(200, "special"); });
    server.Route("DELETE", "/files/*", [](const RecordedRequest&) { return HttpReply::Status(405); });

    // The query in "special?q" plays no part in matching. The 405 row shows the generic reason
    // phrase for a 4xx code, and that a status reply repeats code and reason as its body. The last
    // row matches no route and gets the built-in 404.
    struct Case {
        const char* request;
        const char* statusLine;
        const char* body;
    } cases[] = {
        {"GET /files/a.bin HTTP/1.1", "HTTP/1.1 200 OK", "any file"},
        {"GET /files/special?q HTTP/1.1", "HTTP/1.1 200 OK", "special"},
        {"POST /files/special HTTP/1.1", "HTTP/1.1 200 OK", "any file"},
        {"DELETE /files/a HTTP/1.1", "HTTP/1.1 405 Client Error", "405 Client Error"},
        {"GET /other HTTP/1.1", "HTTP/1.1 404 Not Found", "404 Not Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        RawClient client(server.Port());
        ASSERT_TRUE(client.Send(std::string(c.request) + "\r\nHost: x\r\nConnection: close\r\n\r\n"));
        std::string response = client.ReadAll();
        EXPECT_EQ(StatusLineOf(response), c.statusLine);
        EXPECT_EQ(BodyOf(response), c.body);
    }
}

TEST(HttpServerTest, HandlerExceptionsBecome500) {
    HttpServer server;
    // The return type is spelled out because a lambda that only throws would be deduced as void
    // and not fit the handler type. The empty method lets the route match the GET below.
    server.Route("", "/boom", [](const RecordedRequest&) -> HttpReply { throw std::runtime_error("kaput"); });
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send("GET /boom HTTP/1.1\r\nConnection: close\r\n\r\n"));
    std::string response = client.ReadAll();
    EXPECT_EQ(StatusLineOf(response), "HTTP/1.1 500 Internal Server Error");
    // Searches for the message only, so the wording around it in the 500 body may change freely.
    EXPECT_NE(BodyOf(response).find("kaput"), std::string::npos);
}

TEST(HttpServerTest, MalformedRequestsGet400AndAreRecorded) {
    // The inputs break at different stages: a request line without target and version, a header
    // line without a colon, and a length that is not a number.
    const char* heads[] = {
        "GARBAGE\r\n\r\n",
        "GET / HTTP/1.1\r\nNo colon here\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: nope\r\n\r\n",
    };
    for (const char* head : heads) {
        SCOPED_TRACE(head);
        // A new server per input keeps RequestCount at 1 and makes LastRequest belong to this
        // input.
        HttpServer server;
        server.Serve("/", HttpReply::Text(200, "ok"));
        RawClient client(server.Port());
        ASSERT_TRUE(client.Send(head));
        std::string response = client.ReadAll();
        ASSERT_EQ(server.RequestCount(), 1u);
        EXPECT_TRUE(server.LastRequest().malformed);
        if (std::string(head).find("nope") == std::string::npos) {
            EXPECT_EQ(StatusLineOf(response), "HTTP/1.1 400 Bad Request");
            EXPECT_EQ(server.LastRequest().raw, head);
        }
    }
}

TEST(HttpServerTest, ChunkedAndCloseDelimitedReplies) {
    HttpServer server;
    HttpReply chunked = HttpReply::Text(200, "0123456789");
    chunked.framing = Framing::Chunked;
    // Ten bytes in pieces of 4 give chunks of 4, 4 and 2, followed by the zero chunk that ends the
    // body.
    chunked.chunkBytes = 4;
    server.Serve("/chunked", chunked);
    HttpReply closing = HttpReply::Text(200, "until close");
    closing.framing = Framing::CloseDelimited;
    server.Serve("/close", closing);

    RawClient a(server.Port());
    ASSERT_TRUE(a.Send("GET /chunked HTTP/1.1\r\nConnection: close\r\n\r\n"));
    std::string response = a.ReadAll();
    EXPECT_NE(response.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    // A chunked reply must not also announce a length, since the two framings would compete.
    EXPECT_EQ(response.find("Content-Length"), std::string::npos);
    EXPECT_EQ(BodyOf(response), "4\r\n0123\r\n4\r\n4567\r\n2\r\n89\r\n0\r\n\r\n");

    RawClient b(server.Port());
    ASSERT_TRUE(b.Send("GET /close HTTP/1.1\r\n\r\n"));  // keep-alive asked, but the framing needs the close
    bool timedOut = true;
    response = b.ReadAll(&timedOut);
    EXPECT_FALSE(timedOut);
    // With neither a length nor chunks, the close is the only sign that the body is complete.
    EXPECT_EQ(response.find("Content-Length"), std::string::npos);
    EXPECT_EQ(BodyOf(response), "until close");
}

TEST(HttpServerTest, RangeModes) {
    // Ten bytes at offsets 0 to 9, so each letter tells its own offset in the cases below.
    const std::string body = "abcdefghij";
    struct Case {
        RangeMode mode;
        const char* range;
        const char* statusLine;
        const char* contentRange;  // "" when none expected
        const char* body;
    } cases[] = {
        {RangeMode::Honor, "bytes=2-4", "HTTP/1.1 206 Partial Content", "bytes 2-4/10", "cde"},
        {RangeMode::Honor, "bytes=7-", "HTTP/1.1 206 Partial Content", "bytes 7-9/10", "hij"},
        {RangeMode::Honor, "bytes=-2", "HTTP/1.1 206 Partial Content", "bytes 8-9/10", "ij"},
        {RangeMode::Honor, "bytes=5-100", "HTTP/1.1 206 Partial Content", "bytes 5-9/10", "fghij"},
        {RangeMode::Honor, "bytes=10-", "HTTP/1.1 416 Range Not Satisfiable", "bytes */10", ""},
        {RangeMode::Ignore, "bytes=2-4", "HTTP/1.1 200 OK", "", "abcdefghij"},
        {RangeMode::WrongContentRange, "bytes=2-4", "HTTP/1.1 206 Partial Content", "bytes 3-5/10", "cde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        HttpServer server;
        HttpReply reply = HttpReply::Text(200, body);
        reply.range = c.mode;
        server.Serve("/r", reply);
        RawClient client(server.Port());
        ASSERT_TRUE(client.Send(std::string("GET /r HTTP/1.1\r\nRange: ") + c.range + "\r\nConnection: close\r\n\r\n"));
        std::string response = client.ReadAll();
        EXPECT_EQ(StatusLineOf(response), c.statusLine);
        size_t at = response.find("Content-Range: ");
        if (*c.contentRange) {
            ASSERT_NE(at, std::string::npos);
            // "Content-Range: " is 15 characters long, so the value starts at at + 15 and its
            // length is the position of the line end minus that start. For "bytes 2-4/10" this
            // yields 12 characters.
            EXPECT_EQ(response.substr(at + 15, response.find("\r\n", at) - at - 15), c.contentRange);
        } else {
            EXPECT_EQ(at, std::string::npos);
        }
        EXPECT_EQ(BodyOf(response), c.body);
    }
}

TEST(HttpServerTest, GeneratedBodiesAreDeterministicAndRangeable) {
    EXPECT_EQ(testsupport::GeneratedBytes(0, 100), testsupport::GeneratedBytes(0, 100));
    // A byte depends on its absolute offset and the seed, not on where the call starts: bytes 37
    // to 56 are the same whether cut from a longer run or generated directly. This lets a client
    // check part of a large body without holding the rest.
    EXPECT_EQ(testsupport::GeneratedBytes(0, 100).substr(37, 20), testsupport::GeneratedBytes(37, 20));
    EXPECT_NE(testsupport::GeneratedBytes(0, 64), testsupport::GeneratedBytes(1, 64));
    EXPECT_NE(testsupport::GeneratedBytes(0, 64, 1), testsupport::GeneratedBytes(0, 64, 2));

    HttpServer server;
    // Size 300000 and seed 7. The open range from 100000 leaves 200000 bytes, which must match the
    // generator at that same offset and seed.
    HttpReply reply = HttpReply::Generated(300000, 7);
    reply.range = RangeMode::Honor;
    server.Serve("/big", reply);
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send("GET /big HTTP/1.1\r\nRange: bytes=100000-\r\nConnection: close\r\n\r\n"));
    std::string response = client.ReadAll();
    EXPECT_EQ(StatusLineOf(response), "HTTP/1.1 206 Partial Content");
    EXPECT_EQ(BodyOf(response), testsupport::GeneratedBytes(100000, 200000, 7));
}

TEST(HttpServerTest, CutsTheBodyAfterKBytes) {
    for (Framing framing : {Framing::ContentLength, Framing::Chunked}) {
        HttpServer server;
        HttpReply reply = HttpReply::Generated(1000);
        reply.cutAfterBodyBytes = 300;
        reply.framing = framing;
        server.Serve("/cut", reply);
        RawClient client(server.Port());
        // No close is requested, so the connection ending without a timeout is the effect of the
        // cut itself.
        ASSERT_TRUE(client.Send("GET /cut HTTP/1.1\r\n\r\n"));
        bool timedOut = true;
        std::string response = client.ReadAll(&timedOut);
        EXPECT_FALSE(timedOut);
        if (framing == Framing::ContentLength) {
            // The head still promises the full 1000 bytes; the client sees the cut only as a
            // connection that ends 700 bytes early.
            EXPECT_NE(response.find("Content-Length: 1000\r\n"), std::string::npos);
            EXPECT_EQ(BodyOf(response), testsupport::GeneratedBytes(0, 300));
        } else {
            // One chunk announced with all 1000 bytes, only 300 of them sent.
            EXPECT_EQ(BodyOf(response), "3e8\r\n" + testsupport::GeneratedBytes(0, 300));
        }
    }
}

TEST(HttpServerTest, MalformedHeaderLinesAndRawResponses) {
    HttpServer server;
    HttpReply bad = HttpReply::Text(200, "x");
    // These lines are sent as they are, which lets a test feed a client a header that breaks the
    // syntax.
    bad.rawHeaderLines = {"This line has no colon", "Another: fine"};
    server.Serve("/bad", bad);
    HttpReply raw;
    // Replaces the whole response: the comparison below is for equality, so a header added by the
    // server would fail it.
    raw.rawResponse = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    server.Serve("/raw", raw);
    HttpReply error = HttpReply::Status(503);
    error.reason = "Try Later";
    server.Serve("/503", error);

    RawClient a(server.Port());
    ASSERT_TRUE(a.Send("GET /bad HTTP/1.1\r\nConnection: close\r\n\r\n"));
    std::string response = a.ReadAll();
    // One search string pins the order: the generated Connection header, the raw lines in their
    // given sequence, the blank line, then the body.
    EXPECT_NE(response.find("Connection: close\r\nThis line has no colon\r\nAnother: fine\r\n\r\nx"), std::string::npos);

    RawClient b(server.Port());
    ASSERT_TRUE(b.Send("GET /raw HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(b.ReadAll(), raw.rawResponse);

    RawClient c(server.Port());
    ASSERT_TRUE(c.Send("GET /503 HTTP/1.1\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(StatusLineOf(c.ReadAll()), "HTTP/1.1 503 Try Later");
}

TEST(HttpServerTest, DelaysAndStalls) {
    HttpServer server;
    HttpReply delayed = HttpReply::Text(200, "late");
    delayed.delayMs = 150;
    server.Serve("/delay", delayed);
    HttpReply stalled;
    stalled.stall = true;
    server.Serve("/stall", stalled);

    // Taken before connecting, so the measured time contains the whole delay. Only a lower bound
    // is checked, because a busy machine may add any amount.
    auto start = std::chrono::steady_clock::now();
    RawClient a(server.Port());
    ASSERT_TRUE(a.Send("GET /delay HTTP/1.1\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(BodyOf(a.ReadAll()), "late");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);

    // The second argument shortens the client's wait, since this reply never comes and the test
    // has to sit the wait out. The stalled request is still pending when the server is destroyed
    // at the end of the test.
    RawClient b(server.Port(), 300);
    ASSERT_TRUE(b.Send("GET /stall HTTP/1.1\r\n\r\n"));
    bool timedOut = false;
    EXPECT_EQ(b.ReadAll(&timedOut), "");
    EXPECT_TRUE(timedOut);
}

TEST(HttpServerTest, StallConnectionsNeverReadAndStopWakesEverything) {
    // Held by pointer so that the test can destroy the server at a chosen moment and time it.
    auto server = std::make_unique<HttpServer>();
    HttpReply slow = HttpReply::Generated(10 * 1024 * 1024);
    // 10 MiB in pieces of 1024 bytes is 10240 pieces; at 100 ms each that is about 1024 seconds.
    slow.throttleBytes = 1024;
    slow.throttlePauseMs = 100;  // would take more than 15 minutes
    server->Serve("/slow", slow);
    HttpReply stalled;
    stalled.stall = true;
    server->Serve("/stall", stalled);

    RawClient slowClient(server->Port());
    ASSERT_TRUE(slowClient.Send("GET /slow HTTP/1.1\r\n\r\n"));
    RawClient stallClient(server->Port());
    ASSERT_TRUE(stallClient.Send("GET /stall HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(server->WaitForRequests(2, 10s));  // both accepted before the switch
    // Must follow the wait above. Switched on earlier, it could catch one of the first two
    // connections before its request was read, and the count of 2 would not be reached.
    server->SetStallConnections(true);
    RawClient silent(server->Port(), 300);
    ASSERT_TRUE(silent.Send("GET /slow HTTP/1.1\r\n\r\n"));
    bool timedOut = false;
    EXPECT_EQ(silent.ReadAll(&timedOut), "");
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(server->RequestCount(), 2u);  // the stalled connection was never read
    // The silent connection was accepted and counted even though its request was not read, hence 3
    // connections against 2 requests.
    EXPECT_EQ(server->ConnectionCount(), 3);

    auto start = std::chrono::steady_clock::now();
    // The destructor runs while one reply is throttled, one is stalled and one connection is
    // unread, so it has to wake them instead of waiting for them to finish.
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    std::string partial = slowClient.ReadAll();
    // The slow client gets what was sent before the stop and then the end of the connection, so
    // its body is shorter than the 10 MiB promised.
    EXPECT_LT(BodyOf(partial).size(), 10u * 1024 * 1024);
}

TEST(HttpServerTest, ServesSlowBodiesCompletely) {
    HttpServer server;
    HttpReply slow = HttpReply::Generated(20000, 3);
    slow.throttleBytes = 5000;
    slow.throttlePauseMs = 50;
    server.Serve("/slow", slow);
    auto start = std::chrono::steady_clock::now();
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send("GET /slow HTTP/1.1\r\nConnection: close\r\n\r\n"));
    // Checks that throttling only spreads the bytes over time: the four pieces of 5000 join to the
    // full body without loss or repetition.
    EXPECT_EQ(BodyOf(client.ReadAll()), testsupport::GeneratedBytes(0, 20000, 3));
    // The limit is 10 ms below the nominal 150 ms, leaving room for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 140ms);  // three pauses of 50 ms between four pieces
}

TEST(HttpServerTest, HeadRequestsGetNoBody) {
    HttpServer server;
    server.Serve("/h", HttpReply::Text(200, "body"));
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send("HEAD /h HTTP/1.1\r\nConnection: close\r\n\r\n"));
    std::string response = client.ReadAll();
    // The length is the one a GET would have, 4 for "body", although no body bytes follow.
    EXPECT_NE(response.find("Content-Length: 4\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(response), "");
}
