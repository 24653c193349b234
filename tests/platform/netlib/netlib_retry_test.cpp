// Channels, failover, retries and time-outs.
#include <gtest/gtest.h>

#include "platform/netlib/netlib.h"
#include "platform/netlib/netlib_harness.h"
#include "support/closed_port.h"
#include "support/http_server.h"

namespace netlibtest {
namespace {

using testsupport::ClosedPort;
using testsupport::HttpReply;
using testsupport::HttpServer;

class NetlibRetryTest : public NetlibTest {
protected:
    // The C interface wants an array of plain pointers. They borrow the text held in hosts, which
    // stays unchanged until the call returns.
    void LoadChannel(const std::string& key, const std::vector<std::string>& hosts) {
        std::vector<const char*> list;
        for (const auto& h : hosts) list.push_back(h.c_str());
        netlib_load_channel_config_array(key.c_str(), list.data(), static_cast<uint32_t>(list.size()));
    }
};

TEST_F(NetlibRetryTest, FailsOverToTheSecondHostAndSticksToIt) {
    ClosedPort down;
    HttpServer up;
    up.Serve("/api/login", HttpReply::Text(200, "welcome"));
    // Names under .invalid do not resolve, so the request can succeed only if the channel swaps
    // this address for one of its hosts.
    const std::string key = "https://api.game.invalid";
    LoadChannel(key, {down.Url(""), up.Origin()});
    Start();

    HttpReq& first = NewHttp(key + "/api/login?v=2");
    netlib_set_http_request_max_retry_count(first.h, 3);
    ASSERT_EQ(netlib_perform_http_request(first.h), 1);
    ASSERT_TRUE(PumpUntilFinished(first));
    EXPECT_EQ(first.code, NETLIB_RESULT_SUCCEEDED) << first.errorAtFinish;
    EXPECT_EQ(first.body, "welcome");
    EXPECT_EQ(first.realUrlAtFinish, up.Url("/api/login?v=2"));
    EXPECT_EQ(first.retryAtFinish, 1u);
    // Attempt 0 goes to the closed port and fails before any response, so its begin is followed
    // directly by reset. Attempt 1 reaches the second host and runs to the end, which is why the
    // retry count is 1 although 3 were allowed.
    EXPECT_EQ(first.events, (std::vector<std::string>{"begin", "reset", "begin", "start 200", "header", "body", "end", "finish 0"}));

    HttpReq& second = NewHttp(key + "/api/login");
    // Retries stay allowed on purpose: if the channel began at the dead host again, this request
    // would still succeed, and the retry count of 0 is what tells the two cases apart.
    netlib_set_http_request_max_retry_count(second.h, 3);
    ASSERT_EQ(netlib_perform_http_request(second.h), 1);
    ASSERT_TRUE(PumpUntilFinished(second));
    EXPECT_EQ(second.code, NETLIB_RESULT_SUCCEEDED);
    EXPECT_EQ(second.retryAtFinish, 0u) << "the channel starts at its last good host";
    EXPECT_EQ(second.realUrlAtFinish, up.Url("/api/login"));
}

TEST_F(NetlibRetryTest, AllHostsDownGivesErrorAfterEveryRetry) {
    ClosedPort a, b;
    const std::string key = "http://bl.invalid";
    // Channel hosts may carry a path of their own. It is put in front of the rest of the URL, so
    // "/base" and "/x" become "/base/x".
    LoadChannel(key, {a.Url("/base"), b.Url("/base")});
    Start();
    HttpReq& r = NewHttp(key + "/x");
    netlib_set_http_request_max_retry_count(r.h, 3);
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.code, NETLIB_RESULT_ERROR);
    EXPECT_EQ(r.retryAtFinish, 3u);
    EXPECT_EQ(r.realUrlAtFinish, b.Url("/base/x")) << "attempts 0..3 go a, b, a, b";
    EXPECT_FALSE(r.errorAtFinish.empty());
    int resets = 0, begins = 0;
    for (const auto& e : r.events) {
        // A comparison counts as 0 or 1 when added. Three retries mean one first attempt plus
        // three more, thus four begins with a reset between each pair.
        resets += e == "reset";
        begins += e == "begin";
    }
    EXPECT_EQ(resets, 3);
    EXPECT_EQ(begins, 4);
    EXPECT_EQ(r.finishes, 1);
}

TEST_F(NetlibRetryTest, ChannelKeysMatchOnlyAtAUrlBoundary) {
    // Both servers answer the same path with different bodies, so the body tells which one was
    // asked. With port 54321, for example, the key would end in ":5": a prefix of the URL's text,
    // but followed by "4" and not by a boundary, so the channel must not apply.
    HttpServer real, channelHost;
    real.Serve("/x", HttpReply::Text(200, "real"));
    channelHost.Serve("/x", HttpReply::Text(200, "channel"));
    // The key is a prefix of the URL's host text, but not of its host.
    LoadChannel("http://127.0.0.1:" + std::to_string(real.Port()).substr(0, 1), {channelHost.Origin()});
    Start();
    HttpReq& r = NewHttp(real.Url("/x"));
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.body, "real");
}

TEST_F(NetlibRetryTest, CutBodyIsPairedAndRetried) {
    // The handler holds its own share of the counter, so it stays valid for as long as the server
    // keeps the handler. It is atomic because the server may call the handler from another thread.
    auto calls = std::make_shared<std::atomic<int>>(0);
    HttpServer server;
    server.Route("GET", "/file", [calls](const testsupport::RecordedRequest&) {
        HttpReply reply = HttpReply::Generated(200000, 7);
        // Just the first call is cut, after 1,000 of the 200,000 bytes, which leaves the single
        // allowed retry to succeed.
        if (++*calls == 1) reply.cutAfterBodyBytes = 1000;
        return reply;
    });
    Start();
    HttpReq& r = NewHttp(server.Url("/file"));
    netlib_set_http_request_max_retry_count(r.h, 1);
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED);
    // The body must be the 200,000 bytes of the second attempt alone. The 1,000 bytes received
    // before the cut have to be dropped at the reset, or they would stand in front.
    EXPECT_EQ(r.body, testsupport::GeneratedBytes(0, 200000, 7));
    // First attempt: response opened, part of the body, closed; then reset and a clean second run.
    const std::vector<std::string> expected = {"begin", "start 200", "header", "body", "end", "reset",
                                               "begin", "start 200", "header", "body", "end", "finish 0"};
    EXPECT_EQ(r.events, expected);
}

TEST_F(NetlibRetryTest, TimeoutsFinishOnceWithTimeout) {
    HttpServer server;
    HttpReply stall;
    stall.stall = true;
    server.Serve("/stall", stall);
    Start();
    HttpReq& r = NewHttp(server.Url("/stall"));
    // The limit holds for each attempt and not for the request as a whole: with one retry the
    // server sees two requests before the time-out is reported.
    netlib_set_http_request_timeout(r.h, 300);
    netlib_set_http_request_max_retry_count(r.h, 1);
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    PumpFor(300ms);
    EXPECT_EQ(r.code, NETLIB_RESULT_TIMEOUT);
    EXPECT_EQ(r.finishes, 1);
    EXPECT_EQ(r.retryAtFinish, 1u);
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(NetlibRetryTest, ConnectTimeoutIsAShareOfTheTimeout) {
    HttpServer server;
    server.SetStallConnections(true);  // accepted, never answered: TLS never completes
    Start();
    HttpReq& r = NewHttp("https://127.0.0.1:" + std::to_string(server.Port()) + "/");
    netlib_set_http_request_timeout(r.h, 2000);
    // A tenth of 2000 ms leaves 200 ms for connecting, and the TLS handshake counts as part of
    // that. The limit of 1500 ms below lies well above this share, for slow machines, and still
    // clearly under the full time-out.
    netlib_set_http_request_connect_timeout_ratio(r.h, 0.1f);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.code, NETLIB_RESULT_TIMEOUT);
    EXPECT_LT(took, 1500ms) << "the 200 ms connect share, not the whole 2 s";
}

TEST_F(NetlibRetryTest, LowSpeedAbortCountsAsTimeout) {
    HttpServer server;
    HttpReply slow = HttpReply::Generated(100000, 1);
    // Ten bytes every 400 ms are about 25 bytes per second, far under the threshold of 1000 set
    // below. At that pace the body would take over an hour, so the transfer cannot end by itself
    // first.
    slow.throttleBytes = 10;
    slow.throttlePauseMs = 400;
    server.Serve("/slow", slow);
    Start();
    HttpReq& r = NewHttp(server.Url("/slow"));
    netlib_set_http_request_low_speed_threshold(r.h, 1000, 1);
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.code, NETLIB_RESULT_TIMEOUT);
    EXPECT_EQ(r.events.back(), "finish 2");
    // Other events may vary with timing, so the test looks for "end" anywhere in the list and does
    // not compare the whole list.
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "end"), r.events.end()) << "the opened response was closed";
}

TEST_F(NetlibRetryTest, MalformedServerAnswersEndInOneFinish) {
    HttpServer server;
    HttpReply weird = HttpReply::Text(200, "body");
    weird.rawHeaderLines = {"NoColonHere", ": starts-with-colon", "X-Ok: yes"};
    server.Serve("/weird", weird);
    HttpReply garbage;
    garbage.rawResponse = "THIS IS NOT HTTP\r\n\r\n";
    server.Serve("/garbage", garbage);
    Start();
    HttpReq& a = NewHttp(server.Url("/weird"));
    HttpReq& b = NewHttp(server.Url("/garbage"));
    netlib_perform_http_request(a.h);
    netlib_perform_http_request(b.h);
    ASSERT_TRUE(PumpUntil([&] { return a.finishes && b.finishes; }));
    // Bad input must not cause a second finish either, so late callbacks get time to appear before
    // the counts are checked.
    PumpFor(200ms);
    EXPECT_EQ(a.finishes, 1);
    EXPECT_EQ(b.finishes, 1);
    EXPECT_EQ(b.code, NETLIB_RESULT_ERROR);
    // Odd header lines may be tolerated or refused, and both outcomes are accepted. If the answer
    // is taken, though, its body must be intact.
    if (a.code == NETLIB_RESULT_SUCCEEDED) {
        EXPECT_EQ(a.body, "body");
    }
}

}  // namespace
}  // namespace netlibtest
