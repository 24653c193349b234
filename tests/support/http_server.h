// A loopback HTTP/1.1 server for network tests, with optional TLS, that records every request byte
// for byte and misbehaves on request.
//
//   testsupport::HttpServer server;                                   // http://127.0.0.1:<port>
//   server.Serve("/hello", HttpReply::Text(200, "hi"));
//   server.Route("POST", "/api/*", [](const RecordedRequest& r) { return HttpReply::Text(200, r.body); });
//   ... client calls server.Url("/hello") ...
//   ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
//   EXPECT_EQ(server.LastRequest().Header("User-Agent"), "...");
//
//   // Fail twice, then answer (retries, host failover):
//   auto calls = std::make_shared<std::atomic<int>>(0);
//   server.Route("GET", "/flaky", [calls](const RecordedRequest&) {
//       return ++*calls <= 2 ? HttpReply::Status(503) : HttpReply::Text(200, "ok");
//   });
//
// Threads: one accept thread and one thread per connection, all inside the fixture; the destructor
// (or Stop) wakes every waiting connection (stalls, delays, slow bodies) and joins them all, so a
// test never waits for a stalled answer to finish. Route, Serve and the readers of the recording
// are thread-safe. Handlers run on a connection thread: they must only touch what is safe to share
// (their own captures, atomics), and should not block.
//
// Requests: request line, header lines, then a Content-Length or chunked body. "Expect:
// 100-continue" gets an interim 100 answer. Keep-alive is on by default; a connection closes when
// the client asks (Connection: close), when the reply asks (HttpReply::close) or when the framing
// needs it. A request whose head cannot be parsed gets 400 and the connection closes; it is
// recorded too (with whatever was read).
// Routing: the newest route whose method (empty = any) and path match wins; a path ending in '*'
// matches every path with that prefix; the query string plays no part. No match: 404.
#pragma once

#include "support/test_ca.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// First value of a header in `headers`, names compared case-insensitively; "" when absent.
std::string FindHeader(const HeaderList& headers, std::string_view name);

// One request as the server received it.
struct RecordedRequest {
    std::string raw;      // every byte of it as it arrived: head and body with its chunk framing
    std::string head;     // request line and header lines up to and including the empty line
    std::string method;
    std::string target;   // as sent: path and query
    std::string path;     // target without "?query"
    std::string query;    // after '?', "" when none
    std::string version;  // "HTTP/1.1"
    HeaderList headers;   // in order; names as sent, values without surrounding blanks
    std::string body;     // the body, chunk framing removed
    bool chunked = false;
    bool tls = false;
    bool malformed = false;  // the head could not be parsed (answered 400)
    int connection = 0;      // 1-based number of the connection it arrived on
    int indexOnConnection = 0;  // 0 for the first request of its connection

    std::string Header(std::string_view name) const { return FindHeader(headers, name); }
    bool HasHeader(std::string_view name) const;
    int HeaderCount(std::string_view name) const;
};

// How the reply body is delimited.
enum class Framing {
    ContentLength,   // Content-Length (added unless the reply's headers already have one)
    Chunked,         // Transfer-Encoding: chunked
    CloseDelimited,  // neither: the body ends when the connection closes
};

// What the reply does with a "Range: bytes=..." request header (single ranges only).
enum class RangeMode {
    Ignore,             // answer 200 with the whole body (add "Accept-Ranges: bytes" to lure clients)
    Honor,              // 206 with Content-Range for the asked bytes; 416 when unsatisfiable
    WrongContentRange,  // 206 carrying the asked bytes but a Content-Range starting one byte later
};

struct HttpReply {
    int status = 200;
    std::string reason;  // "" gives the standard phrase of the status
    HeaderList headers;  // sent in this order, before the headers the server adds
    std::string body;
    // When generatedSize > 0 the body is GeneratedBytes(0, generatedSize, generatedSeed), produced
    // while sending (never held in memory), so large bodies cost nothing.
    uint64_t generatedSize = 0;
    uint32_t generatedSeed = 0;
    Framing framing = Framing::ContentLength;
    size_t chunkBytes = 16 * 1024;  // Chunked: body bytes per chunk
    RangeMode range = RangeMode::Ignore;
    bool close = false;  // close the connection after this reply

    // Faults.
    int delayMs = 0;       // wait this long before sending anything
    bool stall = false;    // never answer; the connection stays open until the client leaves or the server stops
    int64_t cutAfterBodyBytes = -1;  // >= 0: headers promise the whole body, then only this many bytes follow and the connection closes
    std::vector<std::string> rawHeaderLines;  // appended verbatim (each + CRLF) after the other headers: malformed lines
    std::string rawResponse;  // non-empty: exactly these bytes are sent instead of a built reply, then the connection closes
    size_t throttleBytes = 0;  // > 0: the body goes out in pieces of this size ...
    int throttlePauseMs = 0;   // ... with this pause after each piece (slow server)

    static HttpReply Text(int status, std::string body, std::string contentType = "text/plain");
    static HttpReply Generated(uint64_t size, uint32_t seed = 0);
    static HttpReply Status(int status);  // a short text body naming the status (e.g. 404, 503)
};

// The deterministic body of HttpReply::Generated: bytes [offset, offset + length) of the stream
// for `seed`. Neighbouring and shifted ranges differ, so a wrong offset shows.
std::string GeneratedBytes(uint64_t offset, size_t length, uint32_t seed = 0);

using HttpHandler = std::function<HttpReply(const RecordedRequest&)>;

struct HttpServerOptions {
    bool tls = false;
    // The server's certificate and key; empty: TestCertificateAuthority::Shared().Server(Valid).
    TlsCredential credential;
    bool keepAlive = true;  // false: every reply carries "Connection: close" and the connection ends
    size_t maxHeadBytes = 64 * 1024;
};

class HttpServer {
public:
    // Starts listening on 127.0.0.1, ephemeral port. Throws std::runtime_error when it cannot.
    explicit HttpServer(HttpServerOptions options = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Wakes and closes every connection and joins all threads. Idempotent.
    void Stop();

    int Port() const { return m_port; }
    bool Tls() const { return m_options.tls; }
    std::string Origin() const;                                 // "http(s)://127.0.0.1:<port>"
    std::string Url(std::string_view target = "/") const;       // Origin() + target
    std::string UrlForHost(std::string_view host, std::string_view target = "/") const;  // e.g. host "localhost"

    void Route(std::string method, std::string path, HttpHandler handler);
    void Serve(std::string path, HttpReply reply);  // any method, always this reply

    // While set, connections the server accepts from then on are held open without reading a byte
    // (so a TLS handshake never completes): a server that accepts and never answers. A client's
    // connect can complete before the server's accept, so wait for earlier connections' requests
    // before switching.
    void SetStallConnections(bool stall);

    std::vector<RecordedRequest> Requests() const;
    size_t RequestCount() const;
    RecordedRequest LastRequest() const;  // empty when none
    // Waits until at least `count` requests are recorded; false on timeout.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;
    void ClearRequests();

    int ConnectionCount() const;       // TCP connections accepted so far
    int TlsHandshakeFailures() const;  // TLS connections whose handshake failed (e.g. the client rejected the certificate)

private:
    struct Impl;
    HttpServerOptions m_options;
    int m_port = 0;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace testsupport
