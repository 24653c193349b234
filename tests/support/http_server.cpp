/*
 * Runs a small HTTP/1.x server on loopback, plain or over TLS, and records what clients send. An
 * accept thread gives each connection its own thread, which reads a request through Channel,
 * records it, looks up a handler and sends the reply, repeating while the connection stays open.
 * One mutex guards the routes, the recorded requests, the connection list and the counters, and a
 * condition variable wakes tests that wait for requests. Stop raises a signal that ends the waits,
 * then joins the accept thread before the connection threads.
 */
#include "support/http_server.h"

#include "support/socket_util.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace testsupport {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Tries each start position, so "chunked" is found in "gzip, Chunked". An empty word matches any
// text.
bool ContainsNoCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
        if (EqualsNoCase(text.substr(i, word.size()), word)) return true;
    return false;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating NUL of the list, so '\0' has to be ruled out separately.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool ParseUnsigned(std::string_view text, uint64_t& value, int base = 10) {
    // Sixteen hex digits fill exactly 64 bits and sixteen decimal digits need fewer, so the loop
    // below cannot overflow. Signs and blanks are refused as non-digits.
    if (text.empty() || text.size() > 16) return false;
    value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return true;
}

const char* ReasonPhrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 408: return "Request Timeout";
        case 413: return "Content Too Large";
        case 416: return "Range Not Satisfiable";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        // Codes not listed get a phrase by class: 418 gives "Client Error", 599 gives "Server
        // Error", and anything below 400 gives "OK".
        default: return status >= 500 ? "Server Error" : status >= 400 ? "Client Error" : "OK";
    }
}

// Mixes a number so that neighbouring inputs give unrelated words. The additions and
// multiplications rely on unsigned wrap-around.
uint64_t SplitMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A single byte range of a body of `total` bytes, parsed from "bytes=a-b", "bytes=a-" or "bytes=-n".
struct ByteRange {
    // False means the header was well formed but lies outside the body, which is answered with
    // 416.
    bool satisfiable = false;
    uint64_t first = 0, last = 0;
};
// There are three results: no value means the header is ignored and the full body is sent, an
// unsatisfiable range leads to 416, and a satisfiable one to 206 with both ends inclusive.
std::optional<ByteRange> ParseRange(std::string_view header, uint64_t total) {
    std::string value = Trim(header);
    if (value.rfind("bytes=", 0) != 0) return std::nullopt;
    std::string_view spec = std::string_view(value).substr(6);
    if (spec.find(',') != std::string_view::npos) return std::nullopt;  // multiple ranges: ignored
    size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
    ByteRange r;
    uint64_t x = 0, y = 0;
    if (a.empty()) {
        if (!ParseUnsigned(b, y)) return std::nullopt;
        if (y == 0 || total == 0) return r;
        // The last y bytes: with a total of 100, "bytes=-30" gives 70 to 99, and "bytes=-200"
        // gives the whole body.
        r.first = y >= total ? 0 : total - y;
        r.last = total - 1;
    } else {
        if (!ParseUnsigned(a, x)) return std::nullopt;
        // The open form skips the y < x check, so "bytes=200-" on 100 bytes reaches the test below
        // and is unsatisfiable, while "bytes=9-5" is ignored as malformed.
        if (b.empty()) y = total ? total - 1 : 0;
        else if (!ParseUnsigned(b, y) || y < x) return std::nullopt;
        if (x >= total) return r;
        r.first = x;
        // An end past the body is pulled back: "bytes=90-500" of 100 bytes gives 90 to 99.
        r.last = std::min(y, total - 1);
    }
    r.satisfiable = true;
    return r;
}

struct RouteEntry {
    std::string method;
    std::string path;
    HttpHandler handler;

    bool Matches(const RecordedRequest& request) const {
        if (!method.empty() && method != request.method) return false;
        if (!path.empty() && path.back() == '*')
            return request.path.compare(0, path.size() - 1, path, 0, path.size() - 1) == 0;
        return request.path == path;
    }
};

struct SslCtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};

}  // namespace

// Returns the first match. An absent header and one with an empty value both give "", so use
// HasHeader to tell them apart.
std::string FindHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name)) return value;
    return {};
}

bool RecordedRequest::HasHeader(std::string_view name) const {
    return HeaderCount(name) > 0;
}

int RecordedRequest::HeaderCount(std::string_view name) const {
    int count = 0;
    for (const auto& header : headers)
        if (EqualsNoCase(header.first, name)) ++count;
    return count;
}

HttpReply HttpReply::Text(int status, std::string body, std::string contentType) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.emplace_back("Content-Type", std::move(contentType));
    return reply;
}

// Stores only the size and seed; the bytes are made piece by piece while sending, so a huge body
// needs no memory. A size of 0 falls back to the empty body string.
HttpReply HttpReply::Generated(uint64_t size, uint32_t seed) {
    HttpReply reply;
    reply.generatedSize = size;
    reply.generatedSeed = seed;
    reply.headers.emplace_back("Content-Type", "application/octet-stream");
    return reply;
}

HttpReply HttpReply::Status(int status) {
    return Text(status, std::to_string(status) + " " + ReasonPhrase(status));
}

// Each byte depends only on its absolute offset and the seed, so pieces of any length join into
// the same stream and a range matches that part of the full body. One mixed word serves 8 bytes,
// lowest first: offset 13 is block 1, shifted by 40 bits.
std::string GeneratedBytes(uint64_t offset, size_t length, uint32_t seed) {
    std::string out(length, '\0');
    const uint64_t salt = static_cast<uint64_t>(seed) * 0xD6E8FEB86659FD93ULL;
    // No offset divided by 8 can reach this value, so the first byte always computes its word.
    uint64_t block = UINT64_MAX;
    uint64_t word = 0;
    for (size_t i = 0; i < length; ++i) {
        uint64_t at = offset + i;
        if (at / 8 != block) {
            block = at / 8;
            word = SplitMix(block ^ salt);
        }
        out[i] = static_cast<char>((word >> ((at % 8) * 8)) & 0xff);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

struct HttpServer::Impl {
    struct Connection {
        int fd = -1;
        // Set as the thread's last step under the server mutex. Once it is seen true, joining the
        // thread cannot wait on that mutex.
        std::atomic<bool> done{false};
        std::thread thread;
    };

    // Refers to the options held by the HttpServer that owns this object, so changes its
    // constructor makes later are seen here too.
    const HttpServerOptions& options;
    int listenFd = -1;
    detail::StopSignal stop;
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
    std::thread acceptThread;
    // Used only by Stop and without the mutex, so calls to Stop must not overlap.
    bool stopped = false;

    // Guards all the fields below, and the closing of each connection's descriptor.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<RouteEntry> routes;
    std::vector<RecordedRequest> requests;
    // Each connection thread holds its own reference as well, so an entry may leave the list
    // before the thread's state is released.
    std::list<std::shared_ptr<Connection>> connections;
    int connectionCount = 0;
    int handshakeFailures = 0;
    bool stallConnections = false;

    explicit Impl(const HttpServerOptions& o) : options(o) {}

    void AcceptLoop();
    void RunConnection(const std::shared_ptr<Connection>& connection, int number, bool stall);
    HttpHandler FindHandler(const RecordedRequest& request) const;
    void Record(const RecordedRequest& request) {
        std::lock_guard lock(mutex);
        requests.push_back(request);
        // Wakes WaitForRequests, which counts the requests again under the same mutex.
        changed.notify_all();
    }
};

namespace {

// One accepted connection: buffered reads that give up when the server stops, and everything the
// current request consumed so far, for the recording.
class Channel {
public:
    // Owns none of these: the descriptor, the TLS object and the stop signal must outlive the
    // channel.
    Channel(int fd, SSL* ssl, const detail::StopSignal& stop) : m_fd(fd), m_ssl(ssl), m_stop(stop) {}

    // Makes at least n unread bytes available; false on end of stream or stop.
    bool Need(size_t n) {
        while (m_in.size() - m_pos < n) {
            // The buffer is reset only when everything in it has been read; otherwise unread
            // bytes, such as the start of a next request, would be lost.
            if (m_pos > 0 && m_pos == m_in.size()) {
                m_in.clear();
                m_pos = 0;
            }
            char buffer[16 * 1024];
            ssize_t got = ReadSome(buffer, sizeof buffer);
            if (got <= 0) return false;
            m_in.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }

    // Reads a line ending in CRLF (returned without it); false when none arrives within `limit`.
    bool ReadLine(std::string& line, size_t limit) {
        for (;;) {
            size_t end = m_in.find("\r\n", m_pos);
            if (end != std::string::npos) {
                line.assign(m_in, m_pos, end - m_pos);
                Consume(end + 2 - m_pos);
                return true;
            }
            // The limit applies to unread bytes in which no line end has been found yet.
            if (m_in.size() - m_pos > limit) return false;
            // Asking for one byte more than is unread forces at least one new read, after which
            // the search is repeated.
            if (!Need(m_in.size() - m_pos + 1)) return false;
        }
    }

    // Reads the head (up to and including the empty line) into `head`; skips empty lines before it.
    // Returns false on end of stream, stop or an over-long head (then `tooLarge` is set).
    bool ReadHead(std::string& head, size_t limit, bool& tooLarge) {
        tooLarge = false;
        // Skipped line ends move the position without going through Consume, so they do not appear
        // in the recorded raw bytes.
        for (;;) {
            while (m_in.compare(m_pos, 2, "\r\n") == 0) m_pos += 2;  // stray CRLF between requests
            size_t end = m_in.find("\r\n\r\n", m_pos);
            if (end != std::string::npos) {
                head.assign(m_in, m_pos, end + 4 - m_pos);
                Consume(end + 4 - m_pos);
                return true;
            }
            // Checked only while the end of the head is missing. The bytes stay unconsumed, so the
            // caller has to look at tooLarge and not just at what was consumed.
            if (m_in.size() - m_pos > limit) {
                tooLarge = true;
                return false;
            }
            if (!Need(m_in.size() - m_pos + 1)) {
                // Whatever arrived before the stream ended still counts as consumed.
                if (m_pos < m_in.size()) Consume(m_in.size() - m_pos);
                return false;
            }
        }
    }

    // Appends to out, so successive chunks build up one body. On failure nothing is taken and out
    // is unchanged.
    bool ReadExact(size_t n, std::string& out) {
        if (!Need(n)) return false;
        out.append(m_in, m_pos, n);
        Consume(n);
        return true;
    }

    // Hands over the bytes consumed since the last call and starts again from empty, so each
    // request gets only its own.
    std::string TakeConsumed() { return std::exchange(m_consumed, {}); }

    bool SendAll(std::string_view data) {
        while (!data.empty()) {
            ssize_t sent;
            if (m_ssl) {
                // SSL_write takes an int length, so each call is capped at 1 MiB and the loop
                // sends the rest.
                int n = SSL_write(m_ssl, data.data(), static_cast<int>(std::min<size_t>(data.size(), 1 << 20)));
                sent = n > 0 ? n : -1;
            } else {
                // With MSG_NOSIGNAL a peer that has gone away gives an error here instead of a
                // SIGPIPE that would end the process.
                sent = send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
                if (sent < 0 && errno == EINTR) continue;
            }
            if (sent <= 0) return false;
            data.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

private:
    void Consume(size_t n) {
        m_consumed.append(m_in, m_pos, n);
        m_pos += n;
    }

    ssize_t ReadSome(char* buffer, size_t size) {
        for (;;) {
            // Bytes OpenSSL has already decrypted no longer make the socket readable, so polling
            // first could wait for data that is already here.
            if (!(m_ssl && SSL_pending(m_ssl) > 0)) {
                if (detail::WaitFor(m_fd, POLLIN, m_stop, -1) != detail::WaitResult::Ready) return -1;
            }
            if (m_ssl) {
                int n = SSL_read(m_ssl, buffer, static_cast<int>(size));
                if (n > 0) return n;
                int err = SSL_get_error(m_ssl, n);
                // The socket was readable but held no complete application data, for example part
                // of a record. This is not the end of the stream, so wait again.
                if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) continue;
                // OpenSSL keeps a queue of errors per thread; entries left behind could be
                // mistaken for the result of a later call.
                ERR_clear_error();
                return 0;
            }
            ssize_t n = recv(m_fd, buffer, size, 0);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

    int m_fd;
    SSL* m_ssl;
    const detail::StopSignal& m_stop;
    std::string m_in;
    size_t m_pos = 0;
    std::string m_consumed;
};

// Parses the head into `request`; false when it is malformed.
bool ParseHead(const std::string& head, RecordedRequest& request) {
    std::string_view rest(head);
    rest.remove_suffix(2);  // the empty line's CRLF
    bool first = true;
    while (!rest.empty()) {
        size_t end = rest.find("\r\n");
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        if (first) {
            first = false;
            size_t a = line.find(' ');
            size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
            // Needs two spaces with something between them. In "GET /a?x=1 HTTP/1.1" they are at 3
            // and 10, so the target is "/a?x=1", the path "/a" and the query "x=1".
            if (a == std::string_view::npos || b == std::string_view::npos || a == 0 || b == a + 1) return false;
            request.method = std::string(line.substr(0, a));
            request.target = std::string(line.substr(a + 1, b - a - 1));
            request.version = std::string(line.substr(b + 1));
            for (char c : request.method)
                if (!IsTokenChar(c)) return false;
            if (request.version.rfind("HTTP/1.", 0) != 0) return false;
            size_t q = request.target.find('?');
            request.path = request.target.substr(0, q);
            request.query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
            continue;
        }
        size_t colon = line.find(':');
        // A blank is not a token character, so a space before the colon, or a continuation line
        // that starts with one, also makes the head malformed.
        if (colon == std::string_view::npos || colon == 0) return false;
        std::string_view name = line.substr(0, colon);
        for (char c : name)
            if (!IsTokenChar(c)) return false;
        request.headers.emplace_back(std::string(name), Trim(line.substr(colon + 1)));
    }
    return !first;
}

// Reads the body announced by the head into request.body; false when it is malformed or cut.
bool ReadBody(Channel& channel, RecordedRequest& request) {
    // Tested before Content-Length, so a request carrying both is read as chunked.
    if (ContainsNoCase(request.Header("Transfer-Encoding"), "chunked")) {
        request.chunked = true;
        for (;;) {
            std::string line;
            if (!channel.ReadLine(line, 1024)) return false;
            // Anything after a semicolon is a chunk extension and is dropped: "1a;name=x" leaves
            // "1a", which is 26 bytes.
            std::string size = Trim(line.substr(0, line.find(';')));
            uint64_t n = 0;
            if (!ParseUnsigned(size, n, 16)) return false;
            if (n == 0) break;
            if (!channel.ReadExact(static_cast<size_t>(n), request.body)) return false;
            std::string crlf;
            // The line end after the data must be exactly there; otherwise the announced size was
            // wrong and the next size line could not be found.
            if (!channel.ReadExact(2, crlf) || crlf != "\r\n") return false;
        }
        for (;;) {  // trailer lines up to the empty line
            std::string line;
            if (!channel.ReadLine(line, 8192)) return false;
            if (line.empty()) return true;
        }
    }
    std::string length = request.Header("Content-Length");
    // With neither header the request has no body, and bytes that follow belong to the next
    // request.
    if (length.empty()) return true;
    uint64_t n = 0;
    // Refuses lengths above 4 GiB before any of the body is read.
    if (!ParseUnsigned(length, n) || n > (1ULL << 32)) return false;
    return channel.ReadExact(static_cast<size_t>(n), request.body);
}

// Gives both kinds of body one interface. A generated size above 0 takes precedence over the body
// string. The reply is only referenced and must outlive this object.
struct BodySource {
    const HttpReply& reply;
    uint64_t Size() const { return reply.generatedSize > 0 ? reply.generatedSize : reply.body.size(); }
    std::string Piece(uint64_t offset, size_t length) const {
        if (reply.generatedSize > 0) return GeneratedBytes(offset, length, reply.generatedSeed);
        return reply.body.substr(static_cast<size_t>(offset), length);
    }
};

// Close still ends the connection in order, with a TLS shutdown and a lingering close. Abort skips
// both, so the client sees the connection break off.
enum class Outcome { KeepOpen, Close, Abort };

// Sends `reply` to `request`. Abort: the connection must end without a clean close.
Outcome SendReply(Channel& channel, int fd, const detail::StopSignal& stop, const RecordedRequest& request,
    const HttpReply& reply, bool keepAlive) {
    // Sends nothing and holds the connection until the client closes its side or the server stops.
    if (reply.stall) {
        detail::WaitFor(fd, POLLRDHUP, stop, -1);
        return Outcome::Abort;
    }
    // With descriptor -1 this is a plain sleep that Stop can cut short.
    if (reply.delayMs > 0 && detail::WaitFor(-1, 0, stop, reply.delayMs) == detail::WaitResult::Stopped)
        return Outcome::Abort;
    // Raw bytes go out exactly as given; ranges, headers, framing and throttling below do not
    // apply to them.
    if (!reply.rawResponse.empty()) return channel.SendAll(reply.rawResponse) ? Outcome::Close : Outcome::Abort;

    const BodySource source{reply};
    const uint64_t total = source.Size();
    uint64_t first = 0, count = total;
    int status = reply.status;
    std::string contentRange;
    std::string rangeHeader = request.Header("Range");
    // Only a 200 reply is turned into a partial one; a handler that sets another status gets it
    // sent unchanged.
    if (reply.range != RangeMode::Ignore && status == 200 && !rangeHeader.empty()) {
        if (auto range = ParseRange(rangeHeader, total)) {
            if (!range->satisfiable) {
                status = 416;
                count = 0;
                contentRange = "bytes */" + std::to_string(total);
            } else {
                status = 206;
                first = range->first;
                // Both ends are inclusive: "bytes=10-19" of 100 gives a count of 10 and "bytes
                // 10-19/100". In the WrongContentRange mode the header says 11-20 while the body
                // still starts at byte 10.
                count = range->last - range->first + 1;
                uint64_t shown = reply.range == RangeMode::WrongContentRange ? first + 1 : first;
                contentRange = "bytes " + std::to_string(shown) + "-" + std::to_string(shown + count - 1) + "/" +
                    std::to_string(total);
            }
        }
    }

    // A close-delimited body has no length, so only the end of the connection can mark where it
    // stops.
    const bool close = reply.close || !keepAlive || EqualsNoCase(request.Header("Connection"), "close") ||
        reply.framing == Framing::CloseDelimited;
    // The reply's own reason is used only if the range handling kept its status; a 206 or 416 gets
    // the standard phrase.
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
        (reply.reason.empty() || status != reply.status ? ReasonPhrase(status) : reply.reason) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    if (!contentRange.empty()) head += "Content-Range: " + contentRange + "\r\n";
    // A Content-Length among the reply's headers takes precedence, so a reply can announce a
    // length other than the one it sends.
    if (reply.framing == Framing::ContentLength && FindHeader(reply.headers, "Content-Length").empty())
        head += "Content-Length: " + std::to_string(count) + "\r\n";
    if (reply.framing == Framing::Chunked) head += "Transfer-Encoding: chunked\r\n";
    if (close) head += "Connection: close\r\n";
    for (const auto& line : reply.rawHeaderLines) head += line + "\r\n";
    head += "\r\n";
    if (!channel.SendAll(head)) return Outcome::Abort;

    // These answers end after the head, even when Content-Length announces a size. Sending the
    // body would make the client read it as the next response.
    const bool hasBody = request.method != "HEAD" && status != 204 && status != 304;
    if (!hasBody) return close ? Outcome::Close : Outcome::KeepOpen;

    // A negative value means no cut, and one at or past the end of the body has no effect.
    const bool cut = reply.cutAfterBodyBytes >= 0 && static_cast<uint64_t>(reply.cutAfterBodyBytes) < count;
    const uint64_t toSend = cut ? static_cast<uint64_t>(reply.cutAfterBodyBytes) : count;
    // An upper bound for one write; a chunk or throttle size above 0 can only make it smaller.
    size_t piece = 64 * 1024;
    if (reply.framing == Framing::Chunked && reply.chunkBytes > 0) piece = std::min(piece, reply.chunkBytes);
    if (reply.throttleBytes > 0) piece = std::min(piece, reply.throttleBytes);

    for (uint64_t sent = 0; sent < toSend;) {
        // A cut ends inside the piece (and chunk) the full body would have sent.
        size_t planned = static_cast<size_t>(std::min<uint64_t>(piece, count - sent));
        size_t n = static_cast<size_t>(std::min<uint64_t>(planned, toSend - sent));
        std::string bytes = source.Piece(first + sent, n);
        if (reply.framing == Framing::Chunked) {
            char size[32];
            // The size line always announces the full planned chunk. With 100 bytes in chunks of
            // 40 cut at 50, the second chunk says 28 in hex, but only 10 bytes follow and no line
            // end.
            std::snprintf(size, sizeof size, "%zx\r\n", planned);
            bytes = size + bytes + (n == planned ? "\r\n" : "");
        }
        if (!channel.SendAll(bytes)) return Outcome::Abort;
        sent += n;
        // Pauses between pieces only, not after the last one.
        if (reply.throttlePauseMs > 0 && sent < toSend &&
            detail::WaitFor(-1, 0, stop, reply.throttlePauseMs) == detail::WaitResult::Stopped)
            return Outcome::Abort;
    }
    // The promised rest is missing, so the connection cannot be reused and must not end cleanly.
    if (cut) return Outcome::Abort;
    if (reply.framing == Framing::Chunked && !channel.SendAll("0\r\n\r\n")) return Outcome::Abort;
    return close ? Outcome::Close : Outcome::KeepOpen;
}

// Lets the peer read everything sent before the socket goes away: closing with unread input
// would make the kernel reset the connection and could discard the answer on the client side.
void LingeringClose(int fd, const detail::StopSignal& stop) {
    // Closes only the sending side: the client gets the end of the stream while its remaining
    // input can still be drained below.
    shutdown(fd, SHUT_WR);
    char sink[4096];
    // Bounded so that a client that keeps sending cannot hold the thread: at most 64 reads of 4096
    // bytes, 256 KiB in all. Half a second of silence or a stop ends it sooner.
    for (int i = 0; i < 64; ++i) {
        if (detail::WaitFor(fd, POLLIN, stop, 500) != detail::WaitResult::Ready) break;
        ssize_t n = recv(fd, sink, sizeof sink, 0);
        if (n <= 0) break;
    }
}

}  // namespace

HttpHandler HttpServer::Impl::FindHandler(const RecordedRequest& request) const {
    std::lock_guard lock(mutex);
    // Searches from the newest route, so a later route overrides an earlier one that matches the
    // same request. The handler is returned by value and runs without the mutex, so it may call
    // the server's own methods.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it)
        if (it->Matches(request)) return it->handler;
    return nullptr;
}

void HttpServer::Impl::AcceptLoop() {
    for (;;) {
        if (detail::WaitFor(listenFd, POLLIN, stop, -1) != detail::WaitResult::Ready) return;
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;

        std::vector<std::thread> finished;
        std::lock_guard lock(mutex);
        // Finished threads are collected only when a new connection arrives; those left at the end
        // are joined by Stop.
        for (auto it = connections.begin(); it != connections.end();) {
            if ((*it)->done) {
                finished.push_back(std::move((*it)->thread));
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& thread : finished) thread.join();  // already past their last use of the lock

        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        int number = ++connectionCount;
        // Read once per accepted connection, so a later SetStallConnections affects only
        // connections accepted after it.
        bool stall = stallConnections;
        // Started while the mutex is held. finish needs that mutex to set done, so the thread
        // cannot be seen as finished before its handle is stored and the entry is in the list.
        connection->thread = std::thread([this, connection, number, stall] { RunConnection(connection, number, stall); });
        connections.push_back(connection);
    }
}

void HttpServer::Impl::RunConnection(const std::shared_ptr<Connection>& connection, int number, bool stall) {
    const int fd = connection->fd;
    SSL* ssl = nullptr;
    bool clean = true;

    // Every path out of this function goes through here once. The TLS shutdown comes before the
    // socket's, and the slow lingering close runs without the mutex. The descriptor is closed
    // under it, so Stop cannot shut down a number the system has already given to another socket.
    auto finish = [&] {
        if (ssl) {
            if (clean) SSL_shutdown(ssl);
            SSL_free(ssl);
            ERR_clear_error();
        }
        if (clean) LingeringClose(fd, stop);
        std::lock_guard lock(mutex);
        close(connection->fd);
        connection->fd = -1;
        connection->done = true;
    };

    if (stall) {
        detail::WaitFor(fd, POLLRDHUP, stop, -1);
        clean = false;
        finish();
        return;
    }
    if (ctx) {
        ssl = SSL_new(ctx.get());
        SSL_set_fd(ssl, fd);
        // The handshake does not watch the stop signal; it is the socket shutdown in Stop that
        // wakes one that is blocked.
        if (SSL_accept(ssl) != 1) {
            {
                // The inner block releases the mutex before finish locks it again; std::mutex
                // cannot be locked twice by one thread.
                std::lock_guard lock(mutex);
                ++handshakeFailures;
                changed.notify_all();
            }
            clean = false;
            finish();
            return;
        }
    }

    Channel channel(fd, ssl, stop);
    // One pass per request. The channel outlives the passes, so bytes of a request sent early stay
    // buffered for the next one.
    for (int index = 0;; ++index) {
        RecordedRequest request;
        request.tls = ssl != nullptr;
        request.connection = number;
        request.indexOnConnection = index;

        bool tooLarge = false;
        if (!channel.ReadHead(request.head, options.maxHeadBytes, tooLarge)) {
            // Empty, with no size problem, means the client left between requests, which is normal
            // and not recorded.
            std::string partial = channel.TakeConsumed();
            if (tooLarge || !partial.empty()) {  // not a clean end between requests
                request.malformed = true;
                request.raw = std::move(partial);
                Record(request);
            }
            if (tooLarge)
                channel.SendAll("HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            break;
        }
        if (!ParseHead(request.head, request)) {
            request.malformed = true;
            request.raw = channel.TakeConsumed();
            Record(request);
            channel.SendAll("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            break;
        }
        bool hasBody = request.HasHeader("Content-Length") || request.HasHeader("Transfer-Encoding");
        // A client that sends this header holds its body back until told to continue, so the
        // interim answer must go out before ReadBody.
        if (hasBody && EqualsNoCase(request.Header("Expect"), "100-continue") &&
            !channel.SendAll("HTTP/1.1 100 Continue\r\n\r\n")) {
            clean = false;
            break;
        }
        bool bodyOk = ReadBody(channel, request);
        // Taken before the result is checked, so a cut request is recorded too, with its head and
        // those parts of the body that were read whole.
        request.raw = channel.TakeConsumed();
        if (!bodyOk) {
            request.malformed = true;
            Record(request);
            clean = false;
            break;
        }
        // Recorded before the handler runs, so once a client has its answer the request is already
        // visible to the test.
        Record(request);

        HttpReply reply;
        if (HttpHandler handler = FindHandler(request)) {
            // An exception leaving a thread function would end the whole process; here it becomes
            // a 500 whose body carries its message.
            try {
                reply = handler(request);
            } catch (const std::exception& e) {
                reply = HttpReply::Text(500, std::string("handler threw: ") + e.what());
            }
        } else {
            reply = HttpReply::Status(404);
        }
        Outcome outcome = SendReply(channel, fd, stop, request, reply, options.keepAlive);
        if (outcome == Outcome::Abort) clean = false;
        if (outcome != Outcome::KeepOpen) break;
    }
    finish();
}

HttpServer::HttpServer(HttpServerOptions options) : m_options(std::move(options)), m_impl(std::make_unique<Impl>(m_options)) {
    // TLS writes go through OpenSSL, which does not use the MSG_NOSIGNAL flag of the plain path,
    // so SIGPIPE is ignored for the process.
    detail::IgnoreSigpipe();
    if (m_options.tls) {
        if (m_options.credential.empty()) m_options.credential = TestCertificateAuthority::Shared().Server(CertKind::Valid);
        m_impl->ctx.reset(SSL_CTX_new(TLS_server_method()));
        SSL_CTX* ctx = m_impl->ctx.get();
        if (!ctx) throw std::runtime_error("SSL_CTX_new failed");
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        const auto& cred = m_options.credential;
        // The BIO reads the PEM text in place without copying it, so the credential must stay
        // unchanged until BIO_free.
        BIO* certBio = BIO_new_mem_buf(cred.certificatePem.data(), static_cast<int>(cred.certificatePem.size()));
        X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
        BIO_free(certBio);
        BIO* keyBio = BIO_new_mem_buf(cred.privateKeyPem.data(), static_cast<int>(cred.privateKeyPem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        BIO_free(keyBio);
        bool ok = cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1 &&
            SSL_CTX_check_private_key(ctx) == 1;
        // The context took its own references, so these are released whether or not the setup
        // worked; both functions accept null.
        X509_free(cert);
        EVP_PKEY_free(key);
        if (!ok) throw std::runtime_error("HttpServer: unusable TLS credential");
    }
    m_impl->listenFd = detail::BindLoopback(SOCK_STREAM, &m_port);
    // Listening starts before the accept thread does, so a client can connect as soon as the
    // constructor returns and waits in the queue if need be.
    if (listen(m_impl->listenFd, 64) != 0) {
        // The destructor does not run when a constructor throws, so the descriptor has to be
        // closed here.
        detail::CloseFd(m_impl->listenFd);
        throw std::runtime_error("HttpServer: listen failed");
    }
    m_impl->acceptThread = std::thread([impl = m_impl.get()] { impl->AcceptLoop(); });
}

HttpServer::~HttpServer() {
    Stop();
}

// Can be called again without effect. The accept thread is joined first so that no connection is
// added after the list is taken. The connection threads are joined without the mutex, because each
// needs it in finish.
void HttpServer::Stop() {
    Impl& impl = *m_impl;
    if (impl.stopped) return;
    impl.stopped = true;
    impl.stop.Raise();
    if (impl.acceptThread.joinable()) impl.acceptThread.join();
    std::list<std::shared_ptr<Impl::Connection>> connections;
    {
        std::lock_guard lock(impl.mutex);
        for (auto& connection : impl.connections)
            if (connection->fd >= 0) shutdown(connection->fd, SHUT_RDWR);  // wakes blocked reads and writes
        connections.swap(impl.connections);
    }
    for (auto& connection : connections) connection->thread.join();
    // Closed only after the accept thread has ended, since that thread polls and accepts on it.
    detail::CloseFd(impl.listenFd);
}

std::string HttpServer::Origin() const {
    return UrlForHost("127.0.0.1", "");
}

std::string HttpServer::Url(std::string_view target) const {
    return UrlForHost("127.0.0.1", target);
}

// Changes only the name in the URL; the server stays on loopback, so the host must resolve there
// for a request to arrive.
std::string HttpServer::UrlForHost(std::string_view host, std::string_view target) const {
    return std::string(m_options.tls ? "https://" : "http://") + std::string(host) + ":" + std::to_string(m_port) +
        std::string(target);
}

void HttpServer::Route(std::string method, std::string path, HttpHandler handler) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes.push_back(RouteEntry{std::move(method), std::move(path), std::move(handler)});
}

void HttpServer::Serve(std::string path, HttpReply reply) {
    // The empty method answers any method. The closure keeps the reply and gives each request its
    // own copy.
    Route("", std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void HttpServer::SetStallConnections(bool stall) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->stallConnections = stall;
}

std::vector<RecordedRequest> HttpServer::Requests() const {
    std::lock_guard lock(m_impl->mutex);
    // Returns a copy, so the result does not change while connection threads go on recording.
    return m_impl->requests;
}

size_t HttpServer::RequestCount() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests.size();
}

RecordedRequest HttpServer::LastRequest() const {
    std::lock_guard lock(m_impl->mutex);
    // With nothing recorded this is a default request, not an error.
    return m_impl->requests.empty() ? RecordedRequest{} : m_impl->requests.back();
}

bool HttpServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->mutex);
    // The condition is tested before waiting, so requests that arrived earlier count. It is tested
    // again on each wake-up, since failed handshakes signal too. False means the time ran out
    // first.
    return m_impl->changed.wait_for(lock, timeout, [&] { return m_impl->requests.size() >= count; });
}

void HttpServer::ClearRequests() {
    std::lock_guard lock(m_impl->mutex);
    // WaitForRequests counts from zero again after this; the connection and handshake counters are
    // kept.
    m_impl->requests.clear();
}

int HttpServer::ConnectionCount() const {
    std::lock_guard lock(m_impl->mutex);
    // Counts each accepted connection, including stalled ones and those whose TLS handshake
    // failed.
    return m_impl->connectionCount;
}

int HttpServer::TlsHandshakeFailures() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->handshakeFailures;
}

}  // namespace testsupport
