// HTTP through the C ABI: callback order and place, wire format, bodies, options.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/netlib/netlib.h"
#include "support/http_server.h"
#include "support/inflate.h"
#include "platform/netlib/netlib_harness.h"

namespace netlibtest {
namespace {

using testsupport::HttpReply;
using testsupport::HttpServer;

// Splits a request head at CR LF, with the request line first. The empty line that ends the head
// stops the loop, so "A\r\nB\r\n\r\n" gives "A" and "B". A last piece without CR LF is dropped.
std::vector<std::string> HeadLines(const std::string& head) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < head.size()) {
        const std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos || end == start) break;
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class NetlibHttpTest : public NetlibTest {};

// The harness writes down callbacks in `events` as they arrive, so comparing the whole list checks
// order, number and absence of extras at once.
TEST_F(NetlibHttpTest, CallbacksComeInOrderOnlyInsideHandleResponse) {
    HttpServer server;
    server.Serve("/hello", HttpReply::Text(200, "hello world"));
    Start();
    HttpReq& r = NewHttp(server.Url("/hello"));
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    EXPECT_TRUE(r.events.empty()) << "perform never calls back";
    EXPECT_EQ(netlib_perform_http_request(r.h), 0) << "a request already in the library is refused";
    ASSERT_TRUE(server.WaitForRequests(0, 1s));
    ASSERT_TRUE(PumpUntilFinished(r));
    // Pumps on after the finish, so a late or repeated callback would still show up in `events`
    // and `finishes`.
    PumpFor(200ms);
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "start 200", "header", "body", "end", "finish 0"}));
    EXPECT_EQ(r.finishes, 1);
    EXPECT_EQ(r.body, "hello world");
    EXPECT_EQ(r.reason, "OK");
    // "hello world" is 11 bytes.
    EXPECT_EQ(r.contentLength, 11);
    EXPECT_EQ(r.realUrlAtFinish, server.Url("/hello"));
    EXPECT_EQ(r.ipAtFinish, "127.0.0.1");
    EXPECT_EQ(r.retryAtFinish, 0u);
    EXPECT_EQ(r.errorAtFinish, "");
    bool sawType = false;
    for (const auto& h : r.headers) sawType = sawType || h == "Content-Type: text/plain";
    EXPECT_TRUE(sawType) << "header lines arrive without CR LF";
}

TEST_F(NetlibHttpTest, EachResponseIsDeliveredWithNothingOfTheOnesBefore) {
    // The library reuses its result objects and buffers from one response to the next; a
    // response must still arrive exactly as sent: its own status, reason, header lines and body.
    HttpServer server;
    // The replies differ strongly in size, reason and header names, so bytes or lines left from
    // the big one would stand out in the small or empty one after it.
    HttpReply big = HttpReply::Text(404, std::string(300 * 1024, 'b'));
    big.reason = "Gone Fishing";
    big.headers = {{"X-First", "1"}, {"X-Second", std::string(200, 's')}, {"X-Third", "3"}};
    HttpReply small = HttpReply::Text(200, "ok");
    small.headers = {{"X-Only", "o"}};
    HttpReply empty = HttpReply::Text(201, "");
    server.Serve("/big", big);
    server.Serve("/small", small);
    server.Serve("/empty", empty);
    Start();
    HttpReq& r = NewHttp(server.Url("/big"));
    // One request on the shared handle: what to fetch, what must arrive, and which header names
    // would prove a leftover.
    struct Step {
        const char* path;
        int status;
        std::string reason;
        std::vector<std::string> own;     // header lines this reply must carry
        std::vector<std::string> absent;  // header names of the other replies
        std::string body;
    };
    // The order goes from big to small to empty and back to big, so reused buffers both shrink and
    // grow again.
    const std::vector<Step> steps = {
        {"/big", 404, "Gone Fishing", {"X-First: 1", "X-Second: " + std::string(200, 's'), "X-Third: 3"}, {"X-Only"},
         std::string(300 * 1024, 'b')},
        {"/small", 200, "OK", {"X-Only: o"}, {"X-First", "X-Second", "X-Third"}, "ok"},
        {"/empty", 201, "Created", {}, {"X-First", "X-Second", "X-Third", "X-Only"}, ""},
        {"/big", 404, "Gone Fishing", {"X-First: 1", "X-Second: " + std::string(200, 's'), "X-Third: 3"}, {"X-Only"},
         std::string(300 * 1024, 'b')},
        {"/small", 200, "OK", {"X-Only: o"}, {"X-First", "X-Second", "X-Third"}, "ok"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.path);
        // The same handle serves all steps and the harness adds to these fields, so they are
        // emptied before each request. `finishes` must return to 0, or the wait below would see
        // the previous step's finish.
        r.events.clear();
        r.headers.clear();
        r.body.clear();
        r.finishes = 0;
        netlib_set_http_request_url(r.h, server.Url(step.path).c_str());
        ASSERT_EQ(netlib_perform_http_request(r.h), 1);
        ASSERT_TRUE(PumpUntilFinished(r));
        EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED);
        EXPECT_EQ(r.status, step.status);
        EXPECT_EQ(r.reason, step.reason);
        EXPECT_EQ(r.contentLength, static_cast<int64_t>(step.body.size()));
        EXPECT_EQ(r.body.size(), step.body.size());
        // Compared inside EXPECT_TRUE so that a failure does not print 300 KiB of body twice.
        EXPECT_TRUE(r.body == step.body) << "body bytes differ";
        for (const auto& line : step.own) {
            EXPECT_NE(std::find(r.headers.begin(), r.headers.end(), line), r.headers.end()) << "missing " << line;
        }
        for (const auto& line : r.headers) {
            EXPECT_FALSE(line.empty());
            // rfind with position 0 can match at the start of the line only, so this asks whether
            // the line begins with that header name.
            for (const auto& name : step.absent) EXPECT_NE(line.rfind(name + ":", 0), 0u) << "left over: " << line;
        }
    }
}

// Compares the complete head in order, so any line curl adds by itself, such as a User-Agent,
// fails the test as surely as a missing one.
TEST_F(NetlibHttpTest, WireCarriesExactlyTheGivenHeaderLines) {
    HttpServer server;
    server.Serve("/h", HttpReply::Text(200, "ok"));
    Start();
    HttpReq& r = NewHttp(server.Url("/h?x=1"));
    netlib_set_http_request_message_id(r.h, 4242);
    ASSERT_EQ(netlib_append_http_request_header(r.h, "X-Custom: some value"), 1);
    // A trailing semicolon is curl's notation for a header without a value; it goes out as
    // "X-Empty:". A name with a bare colon removes the header instead, as the next line does with
    // Accept.
    ASSERT_EQ(netlib_append_http_request_header(r.h, "X-Empty;"), 1);
    ASSERT_EQ(netlib_append_http_request_header(r.h, "Accept:"), 1);  // removes curl's own Accept
    ASSERT_EQ(netlib_append_http_request_header(r.h, "X-Gone: 1"), 1);
    ASSERT_EQ(netlib_append_http_request_header(r.h, "Message-Id: 7"), 1);  // the library's line wins
    // Removal goes by name and ignores case: "x-gone" takes out "X-Gone: 1".
    netlib_remove_http_request_header(r.h, "x-gone");
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    ASSERT_EQ(r.code, NETLIB_RESULT_SUCCEEDED);
    ASSERT_EQ(server.RequestCount(), 1u);
    const auto lines = HeadLines(server.LastRequest().head);
    // The id set through the option, 4242, appears once and last; the appended "Message-Id: 7" is
    // not sent.
    const std::vector<std::string> expected = {
        "GET /h?x=1 HTTP/1.1",
        "Host: 127.0.0.1:" + std::to_string(server.Port()),
        "Accept-Encoding: gzip, deflate",
        "X-Custom: some value",
        "X-Empty:",
        "Message-Id: 4242",
    };
    EXPECT_EQ(lines, expected) << server.LastRequest().head;
}

TEST_F(NetlibHttpTest, PostBodyIsSentAsGivenWithoutInventedHeaders) {
    HttpServer server;
    // The server echoes the body, so one comparison covers both the upload and the download.
    server.Route("POST", "/echo", [](const testsupport::RecordedRequest& q) { return HttpReply::Text(200, q.body); });
    Start();
    HttpReq& r = NewHttp(server.Url("/echo"), "POST");
    const std::string body(100000, 'b');  // large enough that curl would ask for 100-continue
    netlib_set_http_request_body(r.h, body.data(), static_cast<uint32_t>(body.size()));
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED);
    EXPECT_EQ(r.body, body);
    const auto q = server.LastRequest();
    EXPECT_EQ(q.Header("Content-Length"), "100000");
    // For a POST curl would by itself add a form Content-Type, and for a large body an Expect
    // line. Neither was asked for, so neither may be sent.
    EXPECT_FALSE(q.HasHeader("Content-Type"));
    EXPECT_FALSE(q.HasHeader("Expect"));
}

TEST_F(NetlibHttpTest, GetWithAnEmptyBodySendsNoContentLength) {
    HttpServer server;
    server.Serve("/g", HttpReply::Text(200, "ok"));
    Start();
    HttpReq& r = NewHttp(server.Url("/g"));
    // Setting a null body of length 0 must not turn the GET into a request with a body, which
    // would show as another method or a Content-Length.
    netlib_set_http_request_body(r.h, nullptr, 0);  // what pooled requests do for every GET
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(server.LastRequest().method, "GET");
    EXPECT_FALSE(server.LastRequest().HasHeader("Content-Length"));
}

TEST_F(NetlibHttpTest, RefusedOptionsFinishWithExceptAndSendNothing) {
    // `apply` puts one unacceptable option on a fresh request. Appending a header reports the
    // refusal at once by returning 0; the other setters are judged by how the request finishes.
    struct Case {
        const char* what;
        std::function<void(netlib_http_request*)> apply;
    };
    // A CR or LF inside a value would end the line on the wire and let the rest pass as a further
    // header, so such values are refused whole, not cut.
    const Case cases[] = {
        {"header with CR LF", [](netlib_http_request* h) { EXPECT_EQ(netlib_append_http_request_header(h, "X-A: 1\r\nX-Injected: 2"), 0); }},
        {"header with LF", [](netlib_http_request* h) { EXPECT_EQ(netlib_append_http_request_header(h, "X-A: 1\nX-B: 2"), 0); }},
        {"header with CR", [](netlib_http_request* h) { EXPECT_EQ(netlib_append_http_request_header(h, "X-A: 1\r"), 0); }},
        {"header without name", [](netlib_http_request* h) { EXPECT_EQ(netlib_append_http_request_header(h, ": v"), 0); }},
        {"method with space", [](netlib_http_request* h) { netlib_set_http_request_method(h, "GET /x HTTP/1.1\r\n"); }},
        {"url with newline", [](netlib_http_request* h) { netlib_set_http_request_url(h, "http://127.0.0.1:1/\nHost: x"); }},
        {"range with letters", [](netlib_http_request* h) { netlib_set_http_request_range_header(h, "0-1\r\nX: y"); }},
        {"scheme other than http", [](netlib_http_request* h) { netlib_set_http_request_url(h, "file:///etc/passwd"); }},
    };
    HttpServer server;
    server.Serve("/", HttpReply::Text(200, "ok"));
    Start();
    for (const auto& c : cases) {
        HttpReq& r = NewHttp(server.Url("/"));
        c.apply(r.h);
        // Perform still accepts the request. The refusal arrives through the normal finish
        // callback, so a caller has one place to handle failures.
        ASSERT_EQ(netlib_perform_http_request(r.h), 1) << c.what;
        ASSERT_TRUE(PumpUntilFinished(r)) << c.what;
        EXPECT_EQ(r.code, NETLIB_RESULT_EXCEPT) << c.what;
        EXPECT_TRUE(r.errorAtFinish.find("refused") != std::string::npos ||
                    r.errorAtFinish.find("scheme") != std::string::npos)
            << c.what << ": " << r.errorAtFinish;
    }
    // Gives a request sent by mistake time to reach the server before the counts are read.
    PumpFor(100ms);
    EXPECT_EQ(server.RequestCount(), 0u);
    // No connection either: the refusal comes before any network traffic to the server.
    EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST_F(NetlibHttpTest, CompressedResponsesAreDecoded) {
    const std::string text(20000, 'z');
    HttpServer server;
    // Text sets the body to the compressed bytes; the Content-Encoding header is what tells the
    // client to unpack them.
    HttpReply gz = HttpReply::Text(200, testsupport::Gzip(text));
    gz.headers.push_back({"Content-Encoding", "gzip"});
    server.Serve("/gz", gz);
    Start();
    HttpReq& r = NewHttp(server.Url("/gz"));
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED);
    EXPECT_EQ(r.body, text);
    // The 20000 equal letters shrink to well under 1000 bytes, so contentLength and the size of
    // the delivered body differ here. Code that sizes a buffer from contentLength must allow for
    // that.
    EXPECT_LT(r.contentLength, 1000) << "start-response reports the length as sent";
}

TEST_F(NetlibHttpTest, StatusesAreDeliveredAndOnly502And503AreRetried) {
    struct Case {
        int status;
        uint32_t expectedRetries;
    };
    HttpServer server;
    // Registers one path per status, such as /s404. The same list is walked again below and must
    // match this one.
    for (const Case c : {Case{204, 0}, Case{304, 0}, Case{404, 0}, Case{500, 0}, Case{502, 2}, Case{503, 2}}) {
        server.Serve("/s" + std::to_string(c.status), HttpReply::Status(c.status));
    }
    Start();
    for (const Case c : {Case{204, 0}, Case{304, 0}, Case{404, 0}, Case{500, 0}, Case{502, 2}, Case{503, 2}}) {
        HttpReq& r = NewHttp(server.Url("/s" + std::to_string(c.status)));
        // Allows two retries, so a 502 or 503 takes three attempts and finishes with a retry count
        // of 2. The other statuses finish on the first attempt with 0.
        netlib_set_http_request_max_retry_count(r.h, 2);
        ASSERT_EQ(netlib_perform_http_request(r.h), 1);
        ASSERT_TRUE(PumpUntilFinished(r)) << c.status;
        // An error status still counts as success here: the code says that an answer arrived, the
        // status says what it was.
        EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED) << c.status;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.retryAtFinish, c.expectedRetries) << c.status;
        // A retried 502/503 is never seen: only the last answer is delivered.
        int starts = 0;
        // Each comparison adds 0 or 1, so this counts the start events.
        for (const auto& e : r.events) starts += e.rfind("start ", 0) == 0;
        EXPECT_EQ(starts, 1) << c.status;
    }
}

TEST_F(NetlibHttpTest, RangeIsSentForOneAttemptOnly) {
    // The route handler keeps its own reference to the counter, which is atomic because the
    // handler need not run on the test's thread.
    auto calls = std::make_shared<std::atomic<int>>(0);
    HttpServer server;
    server.Route("GET", "/r", [calls](const testsupport::RecordedRequest&) {
        // The first request gets a 503, which causes the retry, and later ones succeed.
        return ++*calls == 1 ? HttpReply::Status(503) : HttpReply::Text(200, "ok");
    });
    Start();
    HttpReq& r = NewHttp(server.Url("/r"));
    netlib_set_http_request_max_retry_count(r.h, 1);
    int begins = 0;
    // The begin callback runs once per attempt, and an option set in it still applies to the
    // attempt about to be sent. Setting the range in the first call only shows whether it carries
    // over to the second.
    r.onBegin = [&begins](HttpReq& q) {
        if (++begins == 1) netlib_set_http_request_range_header(q.h, "0-99,200-");
    };
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    ASSERT_EQ(server.RequestCount(), 2u);
    // The caller gives the bare ranges; the library adds "bytes=".
    EXPECT_EQ(server.Requests()[0].Header("Range"), "bytes=0-99,200-");
    EXPECT_FALSE(server.Requests()[1].HasHeader("Range")) << "the retry sends no range unless set again";
    // A reset comes between the two begins. The 503 leaves no start event, so a listener can drop
    // its partial state at the reset and treat the next begin as a new attempt.
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "reset", "begin", "start 200", "header", "body", "end", "finish 0"}));
}

TEST_F(NetlibHttpTest, MessageIdAndHeadersCanChangeBetweenAttempts) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    HttpServer server;
    // Answers 502 once to force a single retry, though three are allowed.
    server.Route("POST", "/sign", [calls](const testsupport::RecordedRequest&) {
        return ++*calls == 1 ? HttpReply::Status(502) : HttpReply::Text(200, "ok");
    });
    Start();
    HttpReq& r = NewHttp(server.Url("/sign"), "POST");
    netlib_set_http_request_max_retry_count(r.h, 3);
    netlib_append_http_request_header(r.h, "Signature: first");
    // The reset callback comes after the failed attempt and before the next one is sent, so it is
    // the place to sign again. The old line is removed first; the count of 1 below checks that the
    // two do not go out together.
    r.onReset = [](HttpReq& q) {
        netlib_remove_http_request_header(q.h, "Signature");
        netlib_append_http_request_header(q.h, "Signature: second");
    };
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(server.Requests()[0].Header("Signature"), "first");
    EXPECT_EQ(server.Requests()[1].Header("Signature"), "second");
    EXPECT_EQ(server.Requests()[1].HeaderCount("Signature"), 1);
    EXPECT_EQ(r.retryAtFinish, 1u);
}

TEST_F(NetlibHttpTest, StreamedUploadsOfKnownAndUnknownLength) {
    HttpServer server;
    server.Route("POST", "/up", [](const testsupport::RecordedRequest& q) { return HttpReply::Text(200, q.body); });
    Start();
    // -1 means the length is not known beforehand, so the body must go out chunked. With 150000 it
    // is sent unchunked.
    for (const int64_t length : {int64_t(-1), int64_t(150000)}) {
        HttpReq& r = NewHttp(server.Url("/up"), "POST");
        // Tracks how much this request has produced across callback calls. Shared ownership keeps
        // it alive inside `onUpload` after the loop body ends.
        auto produced = std::make_shared<int64_t>(0);
        r.onUpload = [produced](HttpReq&, uint8_t* buffer, uint32_t capacity) -> uint32_t {
            const int64_t left = 150000 - *produced;
            // Limited by what is left, by the library's buffer and by 40000. With a buffer of at
            // least 40000 the pieces are 40000 three times and then 30000; once nothing is left
            // the callback returns 0, which ends a body of unknown length.
            const uint32_t n = static_cast<uint32_t>(std::min<int64_t>({left, capacity, 40000}));
            // The letter depends on the position in the whole body, not in the piece, so a piece
            // lost, repeated or out of order would break the pattern.
            for (uint32_t i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>('a' + (*produced + i) % 26);
            *produced += n;
            return n;
        };
        netlib_set_http_request_upload_body_callback(r.h, &r, &NetlibTest::OnUpload, length);
        ASSERT_EQ(netlib_perform_http_request(r.h), 1);
        ASSERT_TRUE(PumpUntilFinished(r)) << length;
        EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED) << r.errorAtFinish;
        const auto q = server.LastRequest();
        EXPECT_EQ(q.body.size(), 150000u);
        EXPECT_EQ(q.body.substr(0, 3), "abc");
        EXPECT_EQ(q.chunked, length < 0);
        EXPECT_EQ(r.body, q.body);
    }
}

// An empty answer means the setting was accepted; anything else is a message saying why not.
TEST_F(NetlibHttpTest, ConfigStringsAnswerWhatTheyDid) {
    HttpServer server;
    server.Serve("/v", HttpReply::Text(200, "ok"));
    Start();
    HttpReq& r = NewHttp(server.Url("/v"));
    EXPECT_STREQ(netlib_set_http_request_config_str(r.h, "hb_http_perfer_version", "HTTP/1.0"), "");
    // Refused values leave the earlier choice in place: the request below still goes out as
    // HTTP/1.0.
    EXPECT_NE(std::string(netlib_set_http_request_config_str(r.h, "hb_http_perfer_version", "HTTP/9")), "");
    EXPECT_NE(std::string(netlib_set_http_request_config_str(r.h, "no_such_key", "1")), "");
    EXPECT_NE(std::string(netlib_set_http_request_config_str(r.h, "hb_max_buffered_bytes", "12")), "");
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(server.LastRequest().version, "HTTP/1.0");
    const std::string h3 = netlib_set_http_request_config_str(r.h, "hb_http_perfer_version", "HTTP/3.0");
    // Support for HTTP/3 can differ between builds, so both outcomes pass: accepted, or a message
    // that names HTTP/2.0.
    EXPECT_TRUE(h3.empty() || h3.find("HTTP/2.0") != std::string::npos) << h3;
}

TEST_F(NetlibHttpTest, ConnectIpKeepsTheUrlsHost) {
    HttpServer server;
    server.Serve("/ip", HttpReply::Text(200, "ok"));
    Start();
    // Names under .invalid are reserved and do not resolve, so the request can succeed only
    // through the address given below.
    HttpReq& r = NewHttp("http://game-api.invalid:" + std::to_string(server.Port()) + "/ip");
    netlib_set_http_request_connect_ip(r.h, "127.0.0.1");
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED) << r.errorAtFinish;
    // The address changes where the connection goes, while the Host header keeps the URL's name
    // and port.
    EXPECT_EQ(server.LastRequest().Header("Host"), "game-api.invalid:" + std::to_string(server.Port()));
    EXPECT_EQ(r.ipAtFinish, "127.0.0.1");
}

// A check callback can turn down an answer that is fine as HTTP, such as a login page served in
// place of the real reply.
TEST_F(NetlibHttpTest, CheckResponseRefusalFailsTheAttempt) {
    HttpServer server;
    server.Serve("/c", HttpReply::Text(200, "<html>captive portal</html>"));
    Start();
    HttpReq& r = NewHttp(server.Url("/c"));
    netlib_set_http_request_max_retry_count(r.h, 1);
    netlib_set_http_request_check_response_callback(r.h, &r, &NetlibTest::OnCheck);
    // Null accepts the response; a text refuses it and becomes part of the error. The body has
    // already been collected when the check runs.
    r.onCheck = [](HttpReq& q) -> const char* { return q.body.rfind("<html>", 0) == 0 ? "not our server" : nullptr; };
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.code, NETLIB_RESULT_EXCEPT);
    EXPECT_NE(r.errorAtFinish.find("not our server"), std::string::npos);
    // A refusal counts as a failed attempt and is retried. With one retry allowed the server sees
    // two requests, and as both are refused the request finishes with EXCEPT although the status
    // was 200.
    EXPECT_EQ(r.retryAtFinish, 1u);
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(r.events.back(), "finish 3");
}

TEST_F(NetlibHttpTest, LogRecordsHaveFourFieldsAndHideUnloggedHeaders) {
    // Set before Start, while the library is not yet running. The name is given with its colon.
    netlib_set_unlogged_header("Token:");
    HttpServer server;
    server.Serve("/log", HttpReply::Text(200, "ok"));
    Start();
    HttpReq& r = NewHttp(server.Url("/log"));
    netlib_set_http_request_message_id(r.h, 99);
    netlib_set_http_request_log_level(r.h, NETLIB_LOG_DEBUG);
    netlib_append_http_request_header(r.h, "Token: very-secret");
    netlib_append_http_request_header(r.h, "X-Plain: visible");
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(server.LastRequest().Header("Token"), "very-secret") << "masked in logs only";
    int records = 0;
    bool sawFinish = false;
    // Checks that the secret is absent from all log lines, including those that are not request
    // records.
    for (const auto& line : Logs()) {
        EXPECT_EQ(line.find("very-secret"), std::string::npos) << line;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string f; std::getline(ss, f, '\t');) fields.push_back(f);
        // Records have four fields separated by tabs: the level, one not checked here, "http", and
        // a JSON object. Other log lines are skipped.
        if (fields.size() != 4) continue;
        ++records;
        EXPECT_EQ(fields[2], "http");
        EXPECT_EQ(fields[3].front(), '{');
        EXPECT_EQ(fields[3].back(), '}');
        // The "I" record describes the finished request with its id and status. The "D" record
        // lists the headers sent, where the unlogged one keeps its name but shows *** as its
        // value.
        if (fields[0] == "I") {
            sawFinish = true;
            EXPECT_NE(fields[3].find("\"id\":99"), std::string::npos) << fields[3];
            EXPECT_NE(fields[3].find("\"status\":200"), std::string::npos) << fields[3];
        } else {
            EXPECT_EQ(fields[0], "D");
            EXPECT_NE(fields[3].find("Token: ***"), std::string::npos) << fields[3];
            EXPECT_NE(fields[3].find("X-Plain: visible"), std::string::npos) << fields[3];
        }
    }
    // Exactly two records: with `sawFinish` set and both having passed the checks above, a third
    // or a missing one fails here.
    EXPECT_EQ(records, 2);
    EXPECT_TRUE(sawFinish);
}

TEST_F(NetlibHttpTest, QuietRequestsLogNoRecords) {
    HttpServer server;
    server.Serve("/q", HttpReply::Text(200, "ok"));
    Start();
    HttpReq& ok = NewHttp(server.Url("/q"));
    // Shows two ways to stay quiet: a successful request at warning level, and a 404 on a request
    // whose level was not set.
    netlib_set_http_request_log_level(ok.h, NETLIB_LOG_WARN);  // failures only
    HttpReq& none = NewHttp(server.Url("/missing"));           // default level: none
    netlib_perform_http_request(ok.h);
    netlib_perform_http_request(none.h);
    ASSERT_TRUE(PumpUntil([&] { return ok.finishes && none.finishes; }));
    // A request record would have three tabs, so two on a line mean it is one of the library's
    // plain messages.
    for (const auto& line : Logs()) EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
}

TEST_F(NetlibHttpTest, RequestsGoThroughTheGivenProxyOnly) {
    HttpServer proxy;
    proxy.Route("GET", "http://*", [](const testsupport::RecordedRequest& q) { return HttpReply::Text(200, "via proxy " + q.target); });
    // Without a proxy option nothing may go to a proxy, whatever the environment says. (Set
    // before the I/O thread exists: setenv is not safe next to a running getenv.)
    ::setenv("http_proxy", proxy.Origin().c_str(), 1);
    Start();
    // This host cannot be resolved, so the answer has to come from the proxy.
    HttpReq& r = NewHttp("http://origin.invalid/page?x=1");
    netlib_set_http_request_proxy(r.h, proxy.Origin().c_str());
    // Has no proxy option. If the environment variable were obeyed, this request would reach the
    // proxy and raise its count to 2; instead it must fail to connect.
    HttpReq& direct = NewHttp("http://127.0.0.1:1/");
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_EQ(netlib_perform_http_request(direct.h), 1);
    ASSERT_TRUE(PumpUntil([&] { return r.finishes && direct.finishes; }));
    // Stops the library before the variable is removed, for the same reason that it was set before
    // the start.
    Shutdown();
    ::unsetenv("http_proxy");
    EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED) << r.errorAtFinish;
    EXPECT_EQ(r.body, "via proxy http://origin.invalid/page?x=1");
    EXPECT_STREQ(netlib_get_http_request_proxy_type(r.h), "http");
    EXPECT_EQ(direct.code, NETLIB_RESULT_ERROR);
    EXPECT_STREQ(netlib_get_http_request_proxy_type(direct.h), "");
    EXPECT_EQ(proxy.RequestCount(), 1u);
}

TEST_F(NetlibHttpTest, DeflateResponsesAreDecodedToo) {
    const std::string text = "deflated body, deflated body, deflated body";
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);  // zlib-wrapped, as HTTP's deflate is
    // 256 bytes are ample for the short text, so one call with Z_FINISH can complete the stream;
    // Z_STREAM_END confirms that it did.
    std::string packed(256, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    // Cuts off the unused tail of the buffer, which would otherwise be sent as part of the body.
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    HttpServer server;
    HttpReply reply = HttpReply::Text(200, packed);
    reply.headers.push_back({"Content-Encoding", "deflate"});
    server.Serve("/d", reply);
    Start();
    HttpReq& r = NewHttp(server.Url("/d"));
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.body, text);
}

TEST_F(NetlibHttpTest, SetUpCallsWhileRunningAreIgnored) {
    HttpServer server;
    server.Serve("/x", HttpReply::Text(200, "direct"));
    Start();
    const std::string host = server.Origin();
    // Had the call taken effect, the request would go to port 1 and fail instead of returning
    // "direct".
    const char* hosts[] = {"http://127.0.0.1:1"};
    netlib_load_channel_config_array(host.c_str(), hosts, 1);  // would send everything to a dead host
    HttpReq& r = NewHttp(server.Url("/x"));
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.body, "direct");
    // The call has no result to test, so the log line is the way to see that it was turned down.
    bool warned = false;
    for (const auto& line : Logs()) warned = warned || line.find("while running is ignored") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(NetlibHttpTest, ParseDomainsAreResolvedAheadThroughATask) {
    // The task callback is a plain function pointer, so its lambda cannot capture and reaches its
    // state through statics. The count is set to 0 because a static keeps its value if the test is
    // run again in one process.
    static std::atomic<int> s_tasks;
    s_tasks = 0;
    std::vector<std::thread> workers;
    static std::vector<std::thread>* s_workers;
    s_workers = &workers;
    netlib_set_queue_task_callback([](void* task) {
        ++s_tasks;
        // Runs the task on a thread of its own, as an application's worker would.
        s_workers->emplace_back([task] { netlib_process_task(task); });
    });
    // Has to be set before Start, as the look-up belongs to start-up.
    netlib_enable_parse_domain("localhost");
    HttpServer server;
    server.Serve("/n", HttpReply::Text(200, "named"));
    Start();
    HttpReq& r = NewHttp(server.UrlForHost("localhost", "/n"));
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    // The outcome is kept and asserted only after the threads are joined: leaving the test early
    // would destroy joinable threads, which ends the process.
    const bool finished = PumpUntilFinished(r);
    Shutdown();
    for (auto& t : workers) t.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED) << r.errorAtFinish;
    EXPECT_EQ(s_tasks.load(), 1) << "one look-up task at start-up";
}

TEST_F(NetlibHttpTest, NestedHandleResponseFromACallbackIsIgnored) {
    HttpServer server;
    server.Serve("/ok", HttpReply::Text(200, "ok"));
    Start();
    HttpReq& a = NewHttp(server.Url("/ok"));
    HttpReq& b = NewHttp(server.Url("/ok"));
    // Calls the pump from inside one of its own callbacks. If the nested call did work, results
    // could be delivered twice or out of turn, so both requests must still finish exactly once.
    a.onFinish = [](HttpReq&) { netlib_handle_response(); };
    netlib_perform_http_request(a.h);
    netlib_perform_http_request(b.h);
    ASSERT_TRUE(PumpUntil([&] { return a.finishes && b.finishes; }));
    EXPECT_EQ(a.finishes, 1);
    EXPECT_EQ(b.finishes, 1);
}

}  // namespace
}  // namespace netlibtest

namespace netlibtest {
namespace {

// With many requests in flight the library keeps as many connections as were busy at once, so the
// next burst reuses them instead of connecting again (a cache of a fixed 32 reconnected 68 of 100
// every burst).
TEST_F(NetlibHttpTest, ABurstOfAHundredReusesTheHundredConnectionsOfTheLastBurst) {
    HttpServer server;
    HttpReply slow = HttpReply::Text(200, "ok");
    slow.delayMs = 30;  // keeps the whole burst in flight at once
    server.Serve("/burst", slow);
    Start();
    constexpr int kBurst = 100;
    std::vector<HttpReq*> requests;
    // The same hundred handles are used in all three rounds; only their finish counts are reset.
    for (int i = 0; i < kBurst; ++i) requests.push_back(&NewHttp(server.Url("/burst")));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (HttpReq* r : requests) {
            r->finishes = 0;
            ASSERT_EQ(netlib_perform_http_request(r->h), 1);
        }
        ASSERT_TRUE(PumpUntil([&] { return std::all_of(requests.begin(), requests.end(), [](HttpReq* r) { return r->finishes > 0; }); }));
        for (HttpReq* r : requests) EXPECT_EQ(r->status, 200);
    }
    int connections = 0;
    // Requests are recorded with the number of the connection they came in on, and the highest
    // stands for how many were opened.
    for (const auto& r : server.Requests()) connections = std::max(connections, r.connection);
    // 300 in all, so no request was lost or sent twice.
    EXPECT_EQ(server.RequestCount(), static_cast<std::size_t>(3 * kBurst));
    // Allows 110, ten more than one burst needs. Reconnecting 68 times in each of the two later
    // rounds would give about 236.
    EXPECT_LE(connections, kBurst + kBurst / 10) << "later bursts opened new connections";
}

}  // namespace
}  // namespace netlibtest
