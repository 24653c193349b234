/*
 * Runs requests through the manager against small local servers and checks both what a request
 * reports and what reached the wire. A typical test starts its servers and the manager, creates a
 * request, gives it a callback, sends it and pumps frames until the callback has counted a
 * completion. Results are copied out inside the callback, since a request that has ended is
 * cleared and goes back to a pool for the next user. Several tests therefore also look at the pool
 * count, which shows that a request was recycled exactly once.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "net/net_fixture.h"
#include "platform/engine/log.h"

namespace NetLib {
namespace {

using nettest::Completions;
using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::RecordedRequest;

// Adds the two steps that many tests share: Track records how a request ended, and WaitFor pumps
// frames until enough completions have come in.
class HttpRequestTest : public nettest::NetTest {
protected:
    // The callback holds a reference to c, so c has to outlive the request's last completion.
    // Everything is read inside the callback, while the response is still in place.
    template <class R>
    void Track(R* request, Completions& c) {
        request->SetCallback([request, &c] {
            ++c.count;
            c.rcode = request->Rcode();
            c.status = request->Status();
            c.error = request->ErrorMsg();
            c.body = request->GetResponseString();
        });
    }
    // The count is a total since c was created, not a number of further completions: to await the
    // second one on the same object, pass 2.
    bool WaitFor(const Completions& c, int count = 1) {
        return PumpUntil([&] { return c.count >= count; });
    }
};

// A status outside 200-299 ends as Not2xx with the status kept, so a caller can tell an unwelcome
// answer from no answer. No retry is allowed here, so the five cases reach the server exactly five
// times, the 503 included.
TEST_F(HttpRequestTest, StatusTable) {
    HttpServer server;
    server.Serve("/200", HttpReply::Text(200, "fine"));
    server.Serve("/204", HttpReply{.status = 204});
    server.Serve("/304", HttpReply{.status = 304});
    server.Serve("/404", HttpReply::Status(404));
    server.Serve("/503", HttpReply::Status(503));
    StartManager(server);
    struct Case {
        const char* path;
        ResultCode rcode;
        int status;
    };
    const Case cases[] = {
        {"/200", ResultCode::Succeeded, 200}, {"/204", ResultCode::Succeeded, 204}, {"/304", ResultCode::Not2xx, 304},
        {"/404", ResultCode::Not2xx, 404},    {"/503", ResultCode::Not2xx, 503},
    };
    for (const Case& c : cases) {
        Completions done;
        GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url(c.path), "GET", 10000, 0);
        Track(request, done);
        request->Send();
        ASSERT_TRUE(WaitFor(done)) << c.path;
        // Two more frames give a repeated completion or a second recycling the chance to show up
        // before the counts are checked.
        Frames(2);
        EXPECT_EQ(done.count, 1) << c.path;
        EXPECT_EQ(done.rcode, c.rcode) << c.path;
        EXPECT_EQ(done.status, c.status) << c.path;
        // The count stays at 1 through the whole loop, because each turn takes the pooled request
        // out and puts it back.
        EXPECT_EQ(manager->PoolCountsForTests().generalHttp, 1u) << "back in its pool once";
    }
    EXPECT_EQ(server.RequestCount(), 5u);
}

TEST_F(HttpRequestTest, ServiceUnavailableFailsOverToTheNextHostOfTheChannel) {
    HttpServer down, up;
    down.Serve("/api/x", HttpReply::Status(503));
    up.Serve("/api/x", HttpReply::Text(200, "from the second host"));
    // The other channels go to `up`, so only "BL" is keyed by the first host.
    StartManager(up, nullptr, {down.Origin(), up.Origin()});
    Completions done;
    // The final 1 allows a single retry. The 503 uses it up and the retry goes to the second
    // origin in the list, so each server sees one request.
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(down.Url("/api/x"), "GET", 10000, 1);
    Track(request, done);
    request->Send();
    ASSERT_TRUE(WaitFor(done));
    EXPECT_EQ(done.rcode, ResultCode::Succeeded);
    EXPECT_EQ(done.body, "from the second host");
    EXPECT_EQ(down.RequestCount(), 1u);
    EXPECT_EQ(up.RequestCount(), 1u);
}

TEST_F(HttpRequestTest, SignedRequestVerifiesOnTheServer) {
    HttpServer server;
    std::atomic<int> bad{0};
    // The signature is verified from the request as the server received it, so whatever changes
    // between signing and sending gives a 401. Its body carries the reason, which the test prints
    // on failure.
    server.Route("POST", "/api/*", [&bad](const RecordedRequest& r) {
        const std::string why = nettest::VerifySignature(r, 4242);
        if (!why.empty()) {
            ++bad;
            return HttpReply::Text(401, why);
        }
        return HttpReply::Text(200, "verified");
    });
    StartManager(server);

    // A null compress sends the body as it is. The addition is optional because one that is absent
    // and one that is empty are separate cases. The token has a default, so only the rows about
    // blanks need to name one.
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> addition;
        const char* compress;
        std::string body;
        std::string token = "secret-token";
    };
    const Case cases[] = {
        {"plain", "/api/login", std::nullopt, nullptr, R"({"uid":4242})"},
        {"no body", "/api/ping", std::nullopt, nullptr, ""},
        {"addition", "/api/pay?order=7&sum=100", std::string("v2:extra"), nullptr, "{}"},
        {"empty addition", "/api/pay", std::string(), nullptr, "{}"},
        {"gzip body", "/api/big", std::nullopt, "GZIP", std::string(5000, 'x')},
        {"deflate body", "/api/big??a=1", std::nullopt, "deflate", std::string(3000, 'y')},
        {"trailing slashes", "/api/dir//", std::nullopt, nullptr, "z"},
        // What is signed is what goes on the wire, whatever the URL looks like.
        {"dot segments", "/api/a/../b/./c", std::nullopt, nullptr, "d"},
        {"escapes", "/api/%41%2f?x=%41&y=a%20b", std::nullopt, nullptr, "e"},
        {"non-ASCII", "/api/\xc3\xbc?q=\xc3\xbc", std::nullopt, nullptr, "u"},
        {"fragment", "/api/frag?k=v#part", std::nullopt, nullptr, "f"},
        // Receivers strip blanks around a value: it is signed and sent without them.
        {"blanks around a value", "/api/pad", std::nullopt, nullptr, "p", " \tsecret-token  "},
        {"only blanks", "/api/pad", std::nullopt, nullptr, "p", "   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Completions done;
        ApiServerHttpRequest* request = manager->CreateApiServerHttpRequest(4242, 1782820900, server.Url(c.path), 10000, 0);
        request->SetHeader("Content-Type", "application/json");
        request->SetHeader("Token", c.token);
        // An empty value still sends the header, with nothing after the colon, whereas nullopt on
        // the next line leaves the header out altogether.
        request->SetHeader("X-Empty", "");
        request->SetHeader("X-Null", std::nullopt);
        request->SetHeader("x-token", "case twin, not signed");
        request->SetAddition(c.addition);
        request->SetRequestString(c.body);
        // Compression has to follow SetRequestString, because CompressBody refuses an empty body.
        if (c.compress) {
            ASSERT_TRUE(request->CompressBody(c.compress));
        }
        // The id is read before Send, since after the completion the request is recycled and no
        // longer belongs to this test.
        const std::uint64_t id = request->MessageId();
        Track(request, done);
        request->Send();
        ASSERT_TRUE(WaitFor(done));
        EXPECT_EQ(done.rcode, ResultCode::Succeeded) << done.body;
        const RecordedRequest r = server.LastRequest();
        EXPECT_EQ(r.Header("Message-Id"), std::to_string(id));
        EXPECT_TRUE(r.HasHeader("X-Empty"));
        EXPECT_EQ(r.Header("X-Empty"), "");
        EXPECT_FALSE(r.HasHeader("X-Null"));
        // Blanks are dropped at the ends only: the padded token arrives as "secret-token", and a
        // value of nothing but blanks arrives as an empty header.
        EXPECT_EQ(r.Header("Token"), c.token.find_first_not_of(" \t") == std::string::npos ? "" : "secret-token");
        if (c.compress) {
            EXPECT_EQ(r.Header("Content-Encoding"), c.compress);
            // In zlib's window-bit convention 31 is 15 + 16, a gzip wrapper, and -15 is a raw
            // stream without header or trailer. So the "deflate" encoding is expected here as raw
            // deflate data.
            const auto plain = nettest::Inflate(r.body, std::string(c.compress) == "GZIP" ? 31 : -15);
            ASSERT_TRUE(plain.has_value());
            EXPECT_EQ(*plain, c.body);
        } else {
            EXPECT_EQ(r.body, c.body);
        }
    }
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(Logged(engine::LogType::Warning).size(), 2u) << "once per request with such a value";
}

TEST_F(HttpRequestTest, LibraryRetryIsResignedWithTheRetryHeaders) {
    HttpServer server;
    std::atomic<int> calls{0};
    server.Route("POST", "/api/retry", [&calls](const RecordedRequest& r) {
        const std::string why = nettest::VerifySignature(r, 7);
        if (!why.empty()) return HttpReply::Text(401, why);
        // Only requests whose signature verified get this far, so a count of 2 means that both
        // attempts were correctly signed.
        const int n = ++calls;
        // Each wrong token gets an answer that names the mistake, and that text is printed when
        // the result check fails.
        if (n == 1) return r.Header("Token") == "first" ? HttpReply::Status(503) : HttpReply::Text(400, "first token");
        return r.Header("Token") == "second" ? HttpReply::Text(200, "ok") : HttpReply::Text(400, "retry token missing");
    });
    StartManager(server);
    Completions done;
    ApiServerHttpRequest* request = manager->CreateApiServerHttpRequest(7, 1000, server.Url("/api/retry"), 10000, 1);
    request->SetHeader("Token", "first");
    // The retry value replaces the first one from the second attempt on. The server must see
    // "first", then "second", and the header count at the end shows that the two are not sent side
    // by side.
    request->SetRetryHeader("Token", "second");
    request->SetRequestString("payload");
    Track(request, done);
    request->Send();
    ASSERT_TRUE(WaitFor(done));
    EXPECT_EQ(done.rcode, ResultCode::Succeeded) << done.body;
    EXPECT_EQ(calls.load(), 2);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The token changed between the attempts, so equal signatures would mean that the first one
    // had simply been sent again.
    EXPECT_NE(requests[0].Header("Signature"), requests[1].Header("Signature"));
    EXPECT_EQ(requests[1].HeaderCount("Token"), 1);
}

TEST_F(HttpRequestTest, ConnectIpAndChannelRewriteTheTarget) {
    HttpServer server;
    server.Serve("/path", HttpReply::Text(200, "reached"));
    StartManager(server);
    Completions done;
    // Names under .invalid are reserved and never resolve, so the request can reach the server
    // only if its target was rewritten.
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest("http://unresolvable.invalid/path?q=1", "GET", 10000, 0);
    request->SetConnectIp("127.0.0.1", server.Origin());
    // The scheme and host are replaced by the given origin, while the path and the query stay as
    // they were. The change is visible at once, before Send.
    EXPECT_EQ(request->Url(), server.Origin() + "/path?q=1");
    EXPECT_EQ(request->Ip(), "127.0.0.1");
    Track(request, done);
    request->Send();
    ASSERT_TRUE(WaitFor(done));
    EXPECT_EQ(done.body, "reached");
    EXPECT_EQ(server.LastRequest().target, "/path?q=1");
}

TEST_F(HttpRequestTest, CompressBodyRules) {
    HttpServer server;
    StartManager(server);
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url("/x"), "POST", 1000, 0);
    EXPECT_FALSE(request->CompressBody("gzip")) << "empty body";
    request->SetRequestString("hello hello hello");
    EXPECT_FALSE(request->CompressBody("br"));
    // "hello hello hello" has 3 * 5 + 2 = 17 bytes: a refused encoding must leave the body and the
    // headers as they were.
    EXPECT_EQ(request->ContentLength(), 17) << "unchanged";
    EXPECT_TRUE(request->GetHeader("Content-Encoding").empty());
    // The name is matched without regard to case, but the header repeats it just as the caller
    // wrote it.
    EXPECT_TRUE(request->CompressBody("GZip"));
    EXPECT_EQ(request->GetHeader("Content-Encoding"), "GZip");
    // The array may be longer than its content, so only the first ContentLength bytes are handed
    // to Inflate.
    const std::string compressed(request->Body()->begin(), request->Body()->begin() + request->ContentLength());
    EXPECT_EQ(nettest::Inflate(compressed, 31), "hello hello hello");
    EXPECT_FALSE(request->CompressBody("deflate")) << "already encoded";
    request->Discard("done");
}

TEST_F(HttpRequestTest, TryResendFromTheCallback) {
    HttpServer server;
    std::atomic<int> calls{0};
    server.Route("GET", "/flaky", [&calls](const RecordedRequest&) {
        // The first Send uses up all three 503 answers, one attempt and two retries, and ends in
        // the first completion. The resend is the fourth call and succeeds.
        return ++calls <= 3 ? HttpReply::Status(503) : HttpReply::Text(200, "at last");
    });
    StartManager(server);
    Completions done;
    std::vector<bool> resent;
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url("/flaky"), "GET", 10000, 2);
    request->SetCallback([&] {
        ++done.count;
        done.rcode = request->Rcode();
        done.status = request->Status();
        if (done.count == 1) {
            EXPECT_EQ(request->MaxRetry(), 2u) << "the retries the library made";
        }
        // After the failure TryResend accepts and the request stays in use. After the success it
        // declines, and the request goes back to its pool.
        resent.push_back(request->TryResend());
    });
    request->Send();
    ASSERT_TRUE(WaitFor(done, 2));
    Frames(3);
    EXPECT_EQ(done.count, 2);
    EXPECT_EQ(resent, (std::vector<bool>{true, false}));
    EXPECT_EQ(done.rcode, ResultCode::Succeeded);
    EXPECT_EQ(calls.load(), 4);
    EXPECT_EQ(manager->PoolCountsForTests().generalHttp, 1u);
}

// A request kind whose preparation fails: every Send ends at once, before the library sees it.
class UnpreparableRequest : public HttpRequest {
protected:
    // The exception ends the attempt with ResultCode::Except inside Send, so neither the network
    // nor a frame pump takes part in the test below.
    void PrepareRequest() override { throw std::runtime_error("cannot prepare"); }
    void BeginRequest() override {}
    void ResetRequest() override {}
    void FinishRequest() override {}
    void StartResponse() override {}
    void CaptureHeader(const std::string&, const std::string&) override {}
    void DownloadBody(std::uint32_t) override {}
    void FinishResponse() override {}
};

// A resend from the completion callback whose Send ends at once still gets its own completion.
TEST_F(HttpRequestTest, EveryResendEndsInItsOwnCompletion) {
    HttpServer server;
    StartManager(server);
    auto* request = new UnpreparableRequest;  // not pooled: deletes itself after its last completion
    // The last argument, 2, bounds the resends: the first Send and two resends give three
    // completions, and the third TryResend is refused.
    request->Init(7, server.Url("/never"), "GET", 10000, 0.5f, 2);
    std::vector<ResultCode> ends;
    std::vector<bool> resent;
    request->SetCallback([&ends, &resent, request] {
        ends.push_back(request->Rcode());
        resent.push_back(request->TryResend());
    });
    request->Send();
    // No frames are pumped before this check, since all three completions arrive within Send. The
    // request has deleted itself by now, so only the two vectors may be read.
    EXPECT_EQ(ends, (std::vector<ResultCode>{ResultCode::Except, ResultCode::Except, ResultCode::Except}));
    // The order also shows that TryResend returns before the next completion is delivered. If the
    // next callback ran nested inside it, the innermost result would be stored first and false
    // would lead the list.
    EXPECT_EQ(resent, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(server.RequestCount(), 0u);
}

// The options a request hands the library take effect on the wire.
TEST_F(HttpRequestTest, ProxyAndLowSpeedLimitReachTheLibrary) {
    HttpServer proxy;  // answers in the proxy's place
    // A client sends a plain HTTP proxy the full URL as its target. Echoing the target therefore
    // shows that the request went out in proxy form and not as an ordinary path.
    proxy.Route("GET", "*", [](const RecordedRequest& r) { return HttpReply::Text(200, "via proxy: " + r.target); });
    HttpServer slow;
    // One byte per 100 ms is about 10 bytes a second, far below the limit of 1000 set further
    // down.
    slow.Serve("/slow", HttpReply{.body = std::string(20000, 's'), .throttleBytes = 1, .throttlePauseMs = 100});
    StartManager(slow);

    Completions viaProxy;
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest("http://proxied.invalid/via?x=1", "GET", 10000, 0);
    request->SetProxy(proxy.Origin());
    request->SetCallback([request, &viaProxy] {
        ++viaProxy.count;
        viaProxy.rcode = request->Rcode();
        viaProxy.body = request->GetResponseString();
        // The error field is borrowed to carry the proxy type out of the callback, so an error
        // text is not recorded here.
        viaProxy.error = request->ProxyType();
    });
    request->Send();
    ASSERT_TRUE(WaitFor(viaProxy));
    EXPECT_EQ(viaProxy.rcode, ResultCode::Succeeded);
    EXPECT_EQ(viaProxy.body, "via proxy: http://proxied.invalid/via?x=1");
    EXPECT_EQ(viaProxy.error, "http") << "the proxy type the library reports";

    // Below 1000 bytes a second for a second: given up long before the time-out.
    Completions crawled;
    GeneralHttpRequest* crawl = manager->CreateGeneralHttpRequest(slow.Url("/slow"), "GET", 120000, 0);
    crawl->SetLowSpeedThreshold(1000, 1);
    Track(crawl, crawled);
    const auto started = std::chrono::steady_clock::now();
    crawl->Send();
    // At that pace the 20000 bytes would need about 2000 seconds, and the request's own time-out
    // is 120. An end within 15 seconds can therefore only come from the low-speed limit.
    ASSERT_TRUE(PumpUntil([&] { return crawled.count > 0; }, std::chrono::seconds(15)));
    EXPECT_NE(crawled.rcode, ResultCode::Succeeded);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

// The HTTP/3 preference is handed to the library; a build of it without HTTP/3 answers with the
// version it uses instead, and the request says so.
TEST_F(HttpRequestTest, TheHttp3PreferenceReachesTheLibrary) {
    HttpServer server;
    server.Serve("/v", HttpReply::Text(200, "ok"));
    StartManager(server);
    // The library is asked at run time, so the same test fits a libcurl with HTTP/3 and one
    // without it.
    const bool libraryHasHttp3 = (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP3) != 0;
    std::vector<std::string> lines;
    // The listener keeps a reference to lines, so it has to be removed before that vector goes out
    // of scope at the end of the test.
    const int token = engine::Log::AddMessageListener(
        [&lines](const std::string& message, const std::string&, engine::LogType) { lines.push_back(message); });
    // The round without the preference shows that the notice is not simply logged for every
    // request.
    for (const bool prefer : {false, true}) {
        lines.clear();
        Completions done;
        GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url("/v"), "GET", 10000, 0);
        request->SetPreferHttp3(prefer);
        Track(request, done);
        request->Send();
        ASSERT_TRUE(WaitFor(done));
        EXPECT_EQ(done.rcode, ResultCode::Succeeded);
        const bool told = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("prefers HTTP/3: HTTP/3.0 is not available in this build; using HTTP/2.0") != std::string::npos;
        });
        // The notice is expected in one combination only: the caller prefers HTTP/3 and the
        // library lacks it. The request itself succeeds either way.
        EXPECT_EQ(told, prefer && !libraryHasHttp3) << "prefer=" << prefer;
    }
    engine::Log::RemoveMessageListener(token);
}

// Response arrays up to 8192 bytes stay with the pooled request; larger ones are let go.
TEST_F(HttpRequestTest, ThePooledRequestKeepsResponseArraysUpTo8192Bytes) {
    HttpServer server;
    server.Serve("/8192", HttpReply::Generated(8192));
    server.Serve("/8193", HttpReply::Generated(8193));
    StartManager(server);
    struct Row {
        const char* path;  // answers that many bytes
        int kept;          // the array's capacity afterwards
    };
    // The two sizes are one byte apart, so they pin the limit exactly: an array of 8192 stays, one
    // of 8193 is dropped and leaves a capacity of 0.
    for (const Row& row : {Row{"/8192", 8192}, Row{"/8193", 0}}) {
        const std::string path = row.path;
        const int kept = row.kept;
        Completions done;
        GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url(path), "GET", 10000, 0);
        Track(request, done);
        request->Send();
        ASSERT_TRUE(WaitFor(done)) << path;
        EXPECT_EQ(done.rcode, ResultCode::Succeeded) << path;
        EXPECT_EQ(server.LastRequest().path, path);
        // The buffers are trimmed when the request is recycled, so the checks below mean something
        // only once it is back in the pool.
        ASSERT_TRUE(request->IsPooled());
        EXPECT_EQ(request->RespBody().Capacity(), kept) << path;
        // Bytes is the length in use and Capacity the size of the array: the length must be
        // cleared even where the array is kept.
        EXPECT_EQ(request->RespBody().Bytes(), 0) << path;
    }
}

TEST_F(HttpRequestTest, RestartNetworkEndsARequestInFlightExactlyOnce) {
    ASSERT_TRUE(NetLibManager::UsesTestServer()) << "the test build runs against test servers";
    HttpServer server;
    // The answer never completes, which keeps the request open until the restart ends it.
    server.Serve("/stall", HttpReply{.stall = true});
    server.Serve("/ok", HttpReply::Text(200, "ok"));
    StartManager(server);
    Completions done;
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url("/stall"), "GET", 60000, 0);
    Track(request, done);
    request->Send();
    // Waiting for the server to see the request makes sure it is really in flight. An earlier
    // restart could catch it before it was sent and test something else.
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    manager->RestartNetwork();
    EXPECT_TRUE(manager->Working());
    // These frames leave room for a late second completion, which the exact count below would
    // reveal.
    Frames(5);
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(done.rcode, ResultCode::Abort);
    EXPECT_EQ(manager->PoolCountsForTests().generalHttp, 1u);

    Completions after;
    // This may well be the same pooled object as before. If its old callback had survived the
    // recycling, done.count would rise to 2 at the end.
    GeneralHttpRequest* next = manager->CreateGeneralHttpRequest(server.Url("/ok"), "GET", 10000, 0);
    Track(next, after);
    next->Send();
    ASSERT_TRUE(WaitFor(after));
    EXPECT_EQ(after.rcode, ResultCode::Succeeded);
    EXPECT_EQ(done.count, 1) << "no second completion";
}

TEST_F(HttpRequestTest, RangesGoWithTheNextAttemptOnly) {
    HttpServer server;
    std::atomic<int> calls{0};
    server.Route("GET", "/r", [&calls](const RecordedRequest&) {
        // A 503 and then a success, with one retry allowed, gives exactly two requests whose
        // headers can be compared.
        return ++calls == 1 ? HttpReply::Status(503) : HttpReply::Text(200, "x");
    });
    StartManager(server);
    Completions done;
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url("/r"), "GET", 10000, 1);
    request->SetRange(0, 99);
    // A second range is added to the first and does not replace it; an end of -1 leaves the range
    // open, which is written as "200-".
    request->SetRange(200, -1);
    EXPECT_EQ(request->Range(), "0-99,200-");
    Track(request, done);
    request->Send();
    ASSERT_TRUE(WaitFor(done));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=0-99,200-");
    // The first attempt uses the ranges up, so the library's retry asks for the whole resource.
    EXPECT_FALSE(requests[1].HasHeader("Range"));
}

TEST_F(HttpRequestTest, ResponseHeadersAreTrimmedLowerCaseAndMalformedLinesIgnored) {
    HttpServer server;
    HttpReply reply = HttpReply::Text(200, "h");
    // (A line without any colon never reaches the request: libcurl fails such an answer.)
    reply.rawHeaderLines = {": starts with a colon", "X-Spaced \t:  v  ", "x-dup: 1", "X-Dup: 2"};
    // The first raw line has an empty name and must be dropped. "X-Spaced \t:  v  " has to arrive
    // as the name x-spaced with the value v, trimmed on both sides of the colon. The last two
    // names differ only in case and count as one header.
    server.Serve("/h", reply);
    StartManager(server);
    Completions done;
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url("/h"), "GET", 10000, 0);
    std::vector<std::pair<std::string, std::string>> seen;
    request->SetCallback([&] {
        ++done.count;
        for (const HeaderEntry& e : request->ResponseHeaders()) seen.emplace_back(e.name, e.value);
    });
    request->Send();
    ASSERT_TRUE(WaitFor(done));
    bool spaced = false;
    for (const auto& [name, value] : seen) {
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name, "nocolonhere");
        for (char ch : name) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << name;
        if (name == "x-spaced") {
            spaced = true;
            EXPECT_EQ(value, "v");
        }
        if (name == "x-dup") {
            EXPECT_EQ(value, "2") << "a later value replaces the earlier";
        }
    }
    // The checks in the loop also pass when no such header is in the list, so this makes sure that
    // it was really seen.
    EXPECT_TRUE(spaced);
}

TEST_F(HttpRequestTest, WithoutAWorkingManagerTheCallbackIsSkippedButTheRequestRecycled) {
    CreateManager();  // not Init: not working, the library not started
    ASSERT_FALSE(manager->Working());
    int calls = 0;
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest("http://127.0.0.1:9/x", "GET", 1000, 0);
    request->SetCallback([&calls] { ++calls; });
    request->Send();
    // The callback is not run here, so the pool count is the only sign that the request has ended.
    ASSERT_TRUE(PumpUntil([&] { return manager->PoolCountsForTests().generalHttp == 1; }));
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpRequestTest, AnEndedRequestIsNeverEndedOrPooledTwice) {
    HttpServer server;
    server.Serve("/ok", HttpReply::Text(200, "ok"));
    StartManager(server);
    Completions done;
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url("/ok"), "GET", 10000, 0);
    Track(request, done);
    request->Send();
    ASSERT_TRUE(WaitFor(done));
    ASSERT_TRUE(request->IsPooled());
    // Every call from here to the release is made on a request that is already in the pool. None
    // of them may run the callback again or add a second pool entry, because a doubled entry would
    // hand the same object to two users at once.
    request->Discard("again");
    request->Abort("again");
    request->Send();
    request->Retain();
    EXPECT_FALSE(request->TryResend());
    manager->ReleaseGeneralHttpRequest(request);
    Frames(2);
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(manager->PoolCountsForTests().generalHttp, 1u);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "has already ended"));

    // Discard before Send, with and without a callback, recycles once.
    GeneralHttpRequest* a = manager->CreateGeneralHttpRequest(server.Url("/ok"), "GET", 10000, 0);
    EXPECT_EQ(a, request) << "the pooled object is reused";
    // The pool held a single request, and that one is in use again as a, so this call has to
    // create a new object.
    GeneralHttpRequest* b = manager->CreateGeneralHttpRequest(server.Url("/ok"), "GET", 10000, 0);
    EXPECT_NE(a, b);
    Completions discarded;
    Track(a, discarded);
    // Discarding before Send completes the request at once, with Unavailable and the given text as
    // its error. No frames are pumped before the count is checked.
    a->Discard("not needed");
    b->Discard("not needed either");
    // By now b is back in the pool, so the repeated call must leave the pool count at 2.
    b->Discard("twice");
    EXPECT_EQ(discarded.count, 1);
    EXPECT_EQ(discarded.rcode, ResultCode::Unavailable);
    EXPECT_EQ(discarded.error, "not needed");
    EXPECT_EQ(manager->PoolCountsForTests().generalHttp, 2u);
}

TEST_F(HttpRequestTest, AThrowingCallbackStillRecyclesTheRequest) {
    HttpServer server;
    server.Serve("/ok", HttpReply::Text(200, "ok"));
    StartManager(server);
    int calls = 0;
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url("/ok"), "GET", 10000, 0);
    request->SetCallback([&calls]() {
        ++calls;
        // The exception must not travel up into the frame pump. It is caught and logged, and the
        // request is recycled as after a normal callback.
        throw std::runtime_error("script fault");
    });
    request->Send();
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    EXPECT_EQ(manager->PoolCountsForTests().generalHttp, 1u);
    EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "script fault"));
}

TEST_F(HttpRequestTest, CallbacksOfAScriptHostThatIsGoneNeverRun) {
    HttpServer server;
    server.Serve("/ok", HttpReply::Text(200, "ok"));
    server.Serve("/check", HttpReply::Text(200, "ok"));
    StartManager(server);
    // The shared flag tells whether the script host still lives. Callbacks registered together
    // with it are skipped once it reads false.
    auto hostAlive = std::make_shared<bool>(true);
    int calls = 0, checks = 0;
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url("/ok"), "GET", 10000, 0);
    request->SetCallback([&calls] { ++calls; }, hostAlive);
    request->SetCheckResponse([&checks] { ++checks; return std::string("refused"); }, hostAlive);
    request->Send();
    *hostAlive = false;  // the Lua state closed while the request was out
    // Neither callback may run, so the test waits for the recycling instead. The request still has
    // to return to its pool, or each closed host would leak the ones it had out.
    ASSERT_TRUE(PumpUntil([&] { return manager->PoolCountsForTests().generalHttp == 1; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(checks, 0);
}

TEST_F(HttpRequestTest, RetainedRequestIsSentAgainLater) {
    HttpServer server;
    server.Serve("/ok", HttpReply::Text(200, "ok"));
    StartManager(server);
    Completions done;
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url("/ok"), "GET", 10000, 0);
    request->SetCallback([&] {
        ++done.count;
        // Retain keeps the request out of the pool after this completion. It is called for the
        // first one only, so the second recycles the request.
        if (done.count == 1) request->Retain();
    });
    request->Send();
    ASSERT_TRUE(WaitFor(done));
    EXPECT_EQ(request->RefCount(), 1);
    EXPECT_FALSE(request->IsPooled());
    EXPECT_EQ(request->Status(), 0) << "cleared for the second use";
    // The request goes out again with the URL and callback it already has. No explicit release
    // follows: the hold taken by Retain ends with this second completion, after which the request
    // is pooled.
    request->Send();
    ASSERT_TRUE(WaitFor(done, 2));
    EXPECT_TRUE(request->IsPooled());
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(HttpRequestTest, ArraysSharedWithOthersAreNeverWrittenByALaterUse) {
    HttpServer server;
    server.Serve("/echo", HttpReply::Text(200, "response one"));
    StartManager(server);
    auto callerArray = std::make_shared<ByteArray>(100, std::uint8_t('a'));
    ByteArrayPtr keptResponse;
    Completions done;
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url("/echo"), "POST", 10000, 0);
    // Only the first 10 of the 100 bytes are the body, but the request holds the caller's whole
    // array, not a copy of it.
    request->SetBody(callerArray, 10);
    request->SetCallback([&] {
        ++done.count;
        keptResponse = request->RespBody().Data();  // a caller keeping the response array
    });
    request->Send();
    ASSERT_TRUE(WaitFor(done));
    EXPECT_EQ(server.LastRequest().body, std::string(10, 'a'));

    GeneralHttpRequest* again = manager->CreateGeneralHttpRequest(server.Url("/echo"), "POST", 10000, 0);
    // Everything below depends on getting the same object back. A fresh request would have no old
    // arrays to reuse and the checks would prove nothing.
    ASSERT_EQ(again, request);
    // If the recycled request still held the caller's array as its buffer, these bytes would be
    // written into it.
    again->AppendBody(std::string_view("zzzz"));
    EXPECT_EQ(*callerArray, ByteArray(100, std::uint8_t('a'))) << "the caller's array is untouched";
    EXPECT_NE(again->ReqBody().Data(), callerArray);
    // This is a copy by value. keptResponse itself points to the shared array and would change
    // along with it, so comparing it with another pointer to that array would show nothing.
    const ByteArray responseBefore = *keptResponse;
    // Both answers are 12 bytes long, so the old array would be large enough for the new one, and
    // reusing it would visibly overwrite the kept text.
    server.Serve("/echo", HttpReply::Text(200, "RESPONSE TWO"));
    again->SetCallback([&] { ++done.count; });
    again->Send();
    ASSERT_TRUE(WaitFor(done, 2));
    EXPECT_EQ(*keptResponse, responseBefore) << "a kept response array is not reused";
}

}  // namespace
}  // namespace NetLib
