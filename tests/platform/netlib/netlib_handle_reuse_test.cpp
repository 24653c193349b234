// Easy handles are kept between attempts: nothing one request set may reach a later one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/netlib/netlib.h"
#include "platform/netlib/netlib_harness.h"
#include "support/http_server.h"

namespace netlibtest {
namespace {

using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::RecordedRequest;

class NetlibHandleReuseTest : public NetlibTest {};

// One request in the sequence: how to set it up, which server must receive it, and what to verify
// afterwards from both ends.
struct Step {
    std::string name;
    std::string method;
    std::string path;
    // Left empty by steps that need nothing more, so it must be tested before it is called.
    std::function<void(netlib_http_request*)> options;  // beyond URL and method
    bool viaProxy = false;
    // Gets the request as the server recorded it and the response as the client's callbacks
    // recorded it.
    std::function<void(const RecordedRequest&, const HttpReq&)> check;
};

TEST_F(NetlibHandleReuseTest, NothingOfOneRequestCarriesIntoTheNext) {
    HttpServer proxy;
    proxy.Route("GET", "http://*", [](const RecordedRequest&) { return HttpReply::Text(200, "via proxy"); });
    HttpServer server;
    server.Serve("/a", HttpReply::Text(200, "plain"));
    HttpReply chunked = HttpReply::Text(200, "chunked body");
    // A chunked answer carries no Content-Length, so a length kept from an earlier response would
    // become visible.
    chunked.framing = testsupport::Framing::Chunked;
    server.Serve("/chunked", chunked);
    Start();

    const std::string proxyOrigin = proxy.Origin();
    // The check shared by the plain steps. It looks for traces of every kind of step before it: a
    // range, an extra header, an upload body with its length, or a message id other than the
    // default 0. The length of 5 is that of "plain".
    auto plainGet = [](const RecordedRequest& q, const HttpReq& r) {
        EXPECT_EQ(q.method, "GET");
        EXPECT_FALSE(q.HasHeader("Range"));
        EXPECT_FALSE(q.HasHeader("X-Once"));
        EXPECT_FALSE(q.HasHeader("Content-Length"));
        EXPECT_TRUE(q.body.empty());
        EXPECT_EQ(q.Header("Message-Id"), "0");
        EXPECT_EQ(r.body, "plain");
        EXPECT_EQ(r.contentLength, 5);
    };
    // Each step runs alone, so the next one gets the handle the step before used.
    const std::vector<Step> steps = {
        {"put with body, header, connect ip, low speed", "PUT", "/a",
         [](netlib_http_request* h) {
             netlib_set_http_request_body(h, "payload", 7);
             netlib_append_http_request_header(h, "X-Once: 1");
             netlib_set_http_request_connect_ip(h, "127.0.0.1");
             netlib_set_http_request_low_speed_threshold(h, 1, 5);
             // A value other than 0, so that the following plain request would show it if it were
             // carried over.
             netlib_set_http_request_message_id(h, 77);
         },
         false,
         [](const RecordedRequest& q, const HttpReq&) {
             EXPECT_EQ(q.method, "PUT");
             EXPECT_EQ(q.Header("X-Once"), "1");
             EXPECT_EQ(q.Header("Message-Id"), "77");
             EXPECT_EQ(q.body, "payload");
         }},
        {"plain get after the put", "GET", "/a", nullptr, false, plainGet},
        {"get with a range", "GET", "/a",
         [](netlib_http_request* h) { netlib_set_http_request_range_header(h, "0-1"); }, false,
         [](const RecordedRequest& q, const HttpReq&) { EXPECT_EQ(q.Header("Range"), "bytes=0-1"); }},
        {"plain get after the range", "GET", "/a", nullptr, false, plainGet},
        {"get through a proxy", "GET", "/a",
         [proxyOrigin](netlib_http_request* h) { netlib_set_http_request_proxy(h, proxyOrigin.c_str()); }, true,
         [](const RecordedRequest& q, const HttpReq& r) {
             // The proxied request and its answer look ordinary; the request counts in the loop
             // show which server was reached.
             EXPECT_EQ(q.method, "GET");
             EXPECT_EQ(r.body, "via proxy");
         }},
        {"direct get after the proxy, body without a length", "GET", "/chunked", nullptr, false,
         [](const RecordedRequest& q, const HttpReq& r) {
             EXPECT_EQ(q.path, "/chunked");
             EXPECT_EQ(r.body, "chunked body");
             EXPECT_EQ(r.contentLength, -1) << "no length from the answer before";
         }},
        {"head", "HEAD", "/a", nullptr, false,
         [](const RecordedRequest& q, const HttpReq& r) {
             EXPECT_EQ(q.method, "HEAD");
             // The plain request that follows must receive its body again, so the no-body mode of
             // HEAD may not stick to the handle.
             EXPECT_TRUE(r.body.empty());
         }},
        {"plain get after the head", "GET", "/a", nullptr, false, plainGet},
        {"custom method", "PURGE", "/a", nullptr, false,
         [](const RecordedRequest& q, const HttpReq&) { EXPECT_EQ(q.method, "PURGE"); }},
        {"plain get after the custom method", "GET", "/a", nullptr, false, plainGet},
    };
    // The order of the steps matters: each plain request directly follows one that changed
    // something. Running them one at a time to the end is what makes the reuse happen.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        HttpServer& target = step.viaProxy ? proxy : server;
        const std::size_t before = target.RequestCount();
        const std::size_t otherBefore = (step.viaProxy ? server : proxy).RequestCount();
        // The URL names the origin server even for the proxied step; only the proxy option changes
        // where the connection goes.
        HttpReq& r = NewHttp(server.Url(step.path), step.method);
        if (step.options) step.options(r.h);
        ASSERT_EQ(netlib_perform_http_request(r.h), 1);
        ASSERT_TRUE(PumpUntilFinished(r));
        EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED) << r.errorAtFinish;
        // This has to stop the test on failure, because LastRequest below would otherwise describe
        // an earlier step.
        ASSERT_EQ(target.RequestCount(), before + 1);
        // A proxy setting left on the handle would send a direct request to the wrong server and
        // raise this count.
        EXPECT_EQ((step.viaProxy ? server : proxy).RequestCount(), otherBefore);
        step.check(target.LastRequest(), r);
    }
}

}  // namespace
}  // namespace netlibtest
