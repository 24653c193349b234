// The network layer driven from real Lua against loopback servers: signed API calls, datagrams,
// failures as completions, handles that outlive their requests, bad arguments, and the Lua state
// or the manager going away with requests still out.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "net/net_bindings.h"
#include "net/net_fixture.h"
#include "platform/engine/engine.h"
#include "platform/lua/lua_env.h"
#include "support/closed_port.h"

namespace NetLib {
namespace {

using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::RecordedRequest;
using testsupport::UdpServer;

// Lives at file level because the bound lambda captures nothing; SetUp zeroes it, so a test counts
// just its own calls.
int g_scriptCalls = 0;  // Test.Called() from Lua

// Gives each test a Lua state next to the native manager. The script side sees the manager as the
// global `net`, read once when the state starts, so the manager has to exist first. Tests run Lua
// code to start work, pump frames until a Lua condition turns true, then read results back with
// Eval.
class NetBindingsTest : public nettest::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        RegisterNetBindings();
        g_scriptCalls = 0;
    }
    // The Lua state closes first, while the manager and the engine still exist, so handles held by
    // scripts can still give their objects back. Tests that closed the state earlier lose nothing,
    // since resetting an empty pointer does nothing.
    void TearDown() override {
        env.reset();
        NetTest::TearDown();
    }

    // Separate from Start because `net` is fetched here a single time: a manager made after this
    // call would not be the one the scripts use.
    void StartLua() {
        lua::EnvOptions options;
        options.bindings.push_back([](lua::Binder& b) { b.Function("Test.Called", [] { ++g_scriptCalls; }); });
        env = std::make_unique<lua::LuaEnv>(options);
        env->DoString("net = NetLib.NetLibManager.Instance");
    }
    // The order matters: StartLua reads the manager's Instance, which is set by StartManager.
    void Start(const HttpServer& http, const UdpServer* udp = nullptr) {
        StartManager(http, udp);
        StartLua();
    }
    void Lua(const std::string& code) { env->DoString(code); }
    // Takes an expression, not statements, because "return " is put in front of it, and converts
    // just the first value returned.
    template <class T>
    T Eval(const std::string& expression) {
        return env->DoString("return " + expression).front().As<T>();
    }
    // The error `code` raises ("" when it runs fine).
    std::string ErrorOf(const std::string& code) {
        // The code becomes the body of a function run under pcall, so a raised error turns into a
        // string instead of ending the test. To read a property it must say `return first.Rcode`,
        // as Lua does not accept a bare expression as a statement. The closing text follows on the
        // same line, so a trailing Lua comment in `code` would swallow it.
        return Eval<std::string>("(function() local ok, e = pcall(function() " + code +
                                 " end) return ok and '' or tostring(e) end)()");
    }
    // The condition is evaluated before each frame and has to yield a boolean, hence forms like
    // `done ~= nil`. A false result means the 30 second deadline passed.
    bool PumpUntilLua(const std::string& condition) {
        return PumpUntil([&] { return Eval<bool>(condition); });
    }
    // Hands over strings known only at run time, such as server URLs, as globals, so they need no
    // quoting inside Lua source.
    void SetString(const std::string& name, const std::string& value) { env->SetGlobal(name, value); }

    std::unique_ptr<lua::LuaEnv> env;
};

TEST_F(NetBindingsTest, SignedApiPostFromLuaSeesTheAnswerAndTheServerVerifiesIt) {
    HttpServer server;
    server.Route("POST", "/api/demo.hello", [](const RecordedRequest& r) {
        const std::string why = nettest::VerifySignature(r, 4242);
        // The reason travels back as the response body, so a failed status check further down
        // prints why the signature was rejected.
        if (!why.empty()) return HttpReply::Text(401, why);
        HttpReply reply = HttpReply::Text(200, "hello " + r.body);
        reply.headers.push_back({"X-Reply", "yes"});
        return reply;
    });
    Start(server);
    // The callback copies what it needs into the plain table `done`, because `req` refuses access
    // once its request has ended. `inside` records that the handle was still valid at that point.
    // The reply header is sent as "X-Reply" and looked up in lower case.
    Lua(R"(
        req = net:CreateApiServerHttpRequest(4242, 1782820900, net:GetUrl("BL") .. "/api/demo.hello", 10000, 0)
        req:SetHeader("Content-Type", "application/json")
        req:SetRequestString('{"hello":"v2"}')
        req:SetCallback(function()
            done = { rcode = req.Rcode, status = req.Status, body = req:GetResponseString(),
                     reply = req.ResponseHeaders["x-reply"], err = req.ErrorMsg, inside = req.IsValid }
            Test.Called()
        end)
        req:Send()
    )");
    ASSERT_TRUE(PumpUntilLua("done ~= nil"));
    // Extra frames give a wrongly repeated callback the chance to show up in the count, and let
    // the request go back to its pool.
    Frames(2);
    EXPECT_EQ(g_scriptCalls, 1);
    EXPECT_EQ(Eval<int>("done.status"), 200) << Eval<std::string>("done.body");
    EXPECT_EQ(Eval<int>("done.rcode"), static_cast<int>(ResultCode::Succeeded)) << Eval<std::string>("done.err");
    EXPECT_EQ(Eval<std::string>("done.body"), R"(hello {"hello":"v2"})");
    EXPECT_EQ(Eval<std::string>("done.reply"), "yes");
    EXPECT_TRUE(Eval<bool>("done.inside"));

    const RecordedRequest wire = server.LastRequest();
    EXPECT_EQ(wire.method, "POST");
    EXPECT_TRUE(wire.HasHeader("Signature"));
    // Checks the recorded request a second time from the test itself, so the result does not rest
    // on the handler's answer alone.
    EXPECT_EQ(nettest::VerifySignature(wire, 4242), "");
    EXPECT_EQ(wire.Header("Content-Type"), "application/json");

    // Ended and pooled: the handle says so and refuses.
    EXPECT_EQ(manager->PoolCountsForTests().apiHttp, 1u);
    EXPECT_FALSE(Eval<bool>("req.IsValid"));
    EXPECT_NE(ErrorOf("return req.Status").find("has ended"), std::string::npos);
}

TEST_F(NetBindingsTest, ACallbackThatRetainsAndResendsKeepsItsHandleUsable) {
    HttpServer server;
    // Shared ownership keeps the counter alive for as long as the server holds the handler, which
    // has its own copy of the pointer.
    auto calls = std::make_shared<std::atomic<int>>(0);
    server.Route("GET", "/flaky", [calls](const RecordedRequest&) {
        return ++*calls == 1 ? HttpReply::Status(404) : HttpReply::Text(200, "second try");
    });
    Start(server);
    SetString("url", server.Url("/flaky"));
    // The first completion is the 404. TryResend is refused because the request was made with 0
    // retries; Retain then keeps the request from being pooled when the callback returns, so the
    // Send after it works on the same handle. The early return leaves `done` nil, and the pump
    // goes on until the second completion sets it.
    Lua(R"(
        statuses = {}
        req = net:CreateGeneralHttpRequest(url, "GET", 10000, 0)
        req:SetCallback(function()
            statuses[#statuses + 1] = req.Status
            if req.Rcode == NetLib.ResultCode.Not2xx then
                retried = req:TryResend()  -- no retries left: refused, nothing sent
                req:Retain()
                req:Send()
                return
            end
            done = req:GetResponseString()
        end)
        req:Send()
    )");
    ASSERT_TRUE(PumpUntilLua("done ~= nil"));
    EXPECT_EQ(Eval<std::string>("done"), "second try");
    EXPECT_EQ(Eval<std::string>("table.concat(statuses, ',')"), "404,200");
    EXPECT_FALSE(Eval<bool>("retried"));
    // One request per Send: had the refused TryResend sent something, there would be a third.
    EXPECT_EQ(server.RequestCount(), 2u);
    Frames(2);
    EXPECT_EQ(manager->PoolCountsForTests().generalHttp, 1u) << "back once, after the second completion";
    EXPECT_FALSE(Eval<bool>("req.IsValid"));
}

TEST_F(NetBindingsTest, DatagramsRoundTripThroughTheEchoServer) {
    HttpServer http;
    UdpServer udp;
    Start(http, &udp);
    struct Case {
        const char* create;
        std::size_t trailer;
    };
    // The trailer is what the request type adds behind the payload: nothing for a general
    // datagram, 16 bytes of MD5 for an API one.
    const Case cases[] = {
        {"net:CreateGeneralUdpRequest(net:GetUrl('BL-UDP'), 3000, 2)", 0},
        {"net:CreateApiServerUdpRequest(31337, net:GetUrl('BL-UDP'), 3000, 2)", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        udp.SetResponder(nullptr);
        // The request's own id is written first because the first eight bytes of a datagram are
        // its message id. BodyLength is set only where the request type has it, and 10 is the
        // payload's size: "ping", one zero byte and "bytes". The answer is unpacked inside the
        // callback, while the request and its buffer are still usable.
        Lua(std::string("u = ") + c.create + R"(
            result = nil
            local w = net:CreateBufferBlockWriter(u.ReqDatagram)
            w:writeMessageId(u.MessageId)
            w:write("ping\0bytes")
            net:ReleaseBufferBlockWriter(w)
            if u.BodyLength then u.BodyLength = 10 end
            u:SetCallback(function()
                local r = net:CreateBufferBlockReader(u.RespDatagram)
                result = { rcode = u.Rcode, id = r:readMessageId(), payload = r:read(10), left = r:GetLeftLength(),
                           mid = u.MessageId, err = u.ErrorMsg }
                net:ReleaseBufferBlockReader(r)
            end)
            u:Send()
        )");
        const std::size_t before = udp.DatagramCount();
        ASSERT_TRUE(PumpUntilLua("result ~= nil"));
        EXPECT_EQ(Eval<int>("result.rcode"), static_cast<int>(ResultCode::Succeeded)) << Eval<std::string>("result.err");
        EXPECT_TRUE(Eval<bool>("result.id == result.mid"));
        // The explicit length is needed: built from the literal alone, the string would stop at
        // the zero byte after four characters.
        EXPECT_EQ(Eval<std::string>("result.payload"), std::string("ping\0bytes", 10));
        // The reader has taken 8 bytes of id and 10 of payload, so what is left of the echo is
        // exactly the trailer.
        EXPECT_EQ(Eval<std::size_t>("result.left"), c.trailer);
        ASSERT_EQ(udp.DatagramCount(), before + 1);
        const std::string wire = udp.Datagrams().back().bytes;
        // That is 18 bytes for the general request and 34 for the API one.
        EXPECT_EQ(wire.size(), 8 + 10 + c.trailer);
        EXPECT_EQ(wire.substr(0, 8), nettest::MessageIdBytes(Eval<std::uint64_t>("result.mid")));
        if (c.trailer) {
            // The body length is part of the hashed text, so the 10 here has to match the
            // BodyLength set by the script, just as 31337 has to match the user id.
            EXPECT_EQ(nettest::VerifyTrailer(wire, 31337, 10), "");
        }
    }
    // Both rounds used a reader and a writer, yet one of each is expected in the pools: the second
    // round reuses what the first released.
    Frames(2);
    const auto pools = manager->PoolCountsForTests();
    EXPECT_EQ(pools.generalUdp, 1u);
    EXPECT_EQ(pools.apiUdp, 1u);
    EXPECT_EQ(pools.reader, 1u);
    EXPECT_EQ(pools.writer, 1u);
}

TEST_F(NetBindingsTest, DeliveredDatagramIsReadableOnlyDuringTheHandlerCall) {
    HttpServer http;
    UdpServer udp;
    Start(http, &udp);
    // The handler stores the buffer in `kept` on purpose, to try it after the call has returned.
    // The request carries nothing but its id, so its echoed answer would show up in `pushes` as an
    // empty string if it were wrongly given to the global handler.
    Lua(R"(
        pushes = {}
        net:SetGlobalUdpDatagramHandler(function(buf)
            kept = buf
            local r = net:CreateBufferBlockReader(buf)
            r:readMessageId()
            pushes[#pushes + 1] = r:read(r:GetLeftLength())
            net:ReleaseBufferBlockReader(r)
        end)
        -- A datagram first, so the server knows where to push.
        u = net:CreateGeneralUdpRequest(net:GetUrl('BL-UDP'), 3000, 0)
        local w = net:CreateBufferBlockWriter(u.ReqDatagram)
        w:writeMessageId(u.MessageId)
        net:ReleaseBufferBlockWriter(w)
        u:SetCallback(function() answered = true end)
        u:Send()
    )");
    ASSERT_TRUE(PumpUntilLua("answered == true"));
    // The only request has been answered by now, so no one is waiting for this id and the datagram
    // goes to the global handler.
    ASSERT_TRUE(udp.Push(nettest::MessageIdBytes(0xFEEDFACE12345678ULL) + "server push"));
    ASSERT_TRUE(PumpUntilLua("#pushes == 1"));
    EXPECT_EQ(Eval<std::string>("pushes[1]"), "server push");
    EXPECT_EQ(Eval<int>("kept.Bytes"), 0) << "a stored delivery reads as empty after the call";
    // After the call the two kinds of access differ: reading the size gives 0, while writing
    // raises an error.
    EXPECT_NE(ErrorOf("kept:AppendData('x')").find("only while its handler runs"), std::string::npos);
}

TEST_F(NetBindingsTest, TransportFailuresArriveAsTheCompletion) {
    HttpServer server;
    server.Serve("/stall", HttpReply{.stall = true});
    server.Serve("/missing", HttpReply::Status(404));
    server.Serve("/ok", HttpReply::Text(200, "fine"));
    UdpServer udp;
    testsupport::ClosedPort closed;
    Start(server, &udp);
    // Far more than the datagram case can send with its single retry, so none of its datagrams
    // gets an answer.
    udp.DropNext(1000);
    SetString("closedUrl", closed.Url("/x"));
    SetString("stallUrl", server.Url("/stall"));
    SetString("missingUrl", server.Url("/missing"));
    SetString("okUrl", server.Url("/ok"));
    // A status of -1 stands for a request type without a Status, and 0 for an HTTP request that
    // got no response.
    struct Case {
        const char* name;
        const char* create;  // sets `r`
        ResultCode rcode;
        int status;
        const char* error;  // part of ErrorMsg, or ""
    };
    // A bad datagram address does not raise when the request is created; it arrives as an Except
    // completion like the other failures. The script's own check can also turn a good answer into
    // Except: the status stays 200 and the returned text becomes the error.
    const Case cases[] = {
        {"datagram never answered", "r = net:CreateGeneralUdpRequest(net:GetUrl('BL-UDP'), 300, 1)", ResultCode::Timeout, -1, ""},
        {"not a datagram address", "r = net:CreateGeneralUdpRequest('http://127.0.0.1:1/', 300, 0)", ResultCode::Except, -1, ""},
        {"refused", "r = net:CreateGeneralHttpRequest(closedUrl, 'GET', 5000, 0)", ResultCode::Error, 0, ""},
        {"stalled", "r = net:CreateGeneralHttpRequest(stallUrl, 'GET', 300, 0)", ResultCode::Timeout, 0, ""},
        {"404", "r = net:CreateGeneralHttpRequest(missingUrl, 'GET', 5000, 0)", ResultCode::Not2xx, 404, ""},
        {"refused by the script's check",
         "r = net:CreateGeneralHttpRequest(okUrl, 'GET', 5000, 0) r:SetCheckResponse(function() return 'not for me' end)",
         ResultCode::Except, 200, "not for me"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `done` is cleared first, or the table of the previous case would end the wait at once.
        // `r.Status or -1` replaces only a missing status, since 0 counts as true in Lua and comes
        // through unchanged.
        Lua(std::string("done = nil ") + c.create + R"(
            r:SetCallback(function() done = { rcode = r.Rcode, status = r.Status or -1, err = r.ErrorMsg } end)
            r:Send()
        )");
        ASSERT_TRUE(PumpUntilLua("done ~= nil"));
        EXPECT_EQ(Eval<int>("done.rcode"), static_cast<int>(c.rcode)) << Eval<std::string>("done.err");
        EXPECT_EQ(Eval<int>("done.status"), c.status);
        // An empty expected text is found in any string, so those cases accept whatever message
        // there is.
        EXPECT_NE(Eval<std::string>("done.err").find(c.error), std::string::npos) << Eval<std::string>("done.err");
    }
    EXPECT_FALSE(LoggedContains(engine::LogType::Exception, "")) << "nothing crossed as an exception";
}

TEST_F(NetBindingsTest, AHandleOfAnEndedRequestNeverReachesItsNextUser) {
    HttpServer server;
    server.Serve("/a", HttpReply::Text(200, "first answer"));
    server.Serve("/b", HttpReply::Text(200, "second answer"));
    Start(server);
    SetString("urlA", server.Url("/a"));
    SetString("urlB", server.Url("/b"));
    // Three handles come from one request: the request itself, its response body, and a reader
    // over that body. The callback reads through `firstBody` while the request is still running
    // its completion, which is the last moment this works.
    Lua(R"(
        first = net:CreateGeneralHttpRequest(urlA, "GET", 10000, 0)
        firstBody = first.RespBody
        firstReader = net:CreateBufferBlockReader(first.RespBody)
        first:SetCallback(function() firstText = firstBody:GetString() end)
        first:Send()
    )");
    ASSERT_TRUE(PumpUntilLua("firstText ~= nil"));
    Frames(2);
    EXPECT_EQ(Eval<std::string>("firstText"), "first answer");
    // The pool has to hold the finished object here, otherwise the next create could make a fresh
    // one and the stale handles would have nothing to collide with.
    ASSERT_EQ(manager->PoolCountsForTests().generalHttp, 1u);

    // The pooled object goes to a new user.
    Lua(R"(
        second = net:CreateGeneralHttpRequest(urlB, "POST", 10000, 0)
        second:SetHeader("X-Owner", "second")
        second:SetRequestString("second body")
    )");
    ASSERT_EQ(manager->PoolCountsForTests().generalHttp, 0u) << "the same object was handed out again";
    EXPECT_FALSE(Eval<bool>("first.IsValid"));
    EXPECT_TRUE(Eval<bool>("second.IsValid"));

    // Each call would disturb or expose the second request if a handle were just a pointer to the
    // pooled object. The body and the reader have to end together with the request they came from.
    // The last entry passes the stale handle as a plain argument, which must be refused like a
    // method call.
    const char* stale[] = {
        "first:Send()",
        "return first.Rcode",
        "first:SetHeader('X-Owner', 'first')",
        "first:SetRequestString('first body')",
        "first:Abort('stop')",
        "first:Discard('stop')",
        "first:Retain()",
        "return first:TryResend()",
        "return first:GetResponseString()",
        "return first.ReqBody",
        "first:SetCallback(function() end)",
        "return firstBody:GetString()",
        "firstBody:SetData('overwrite')",
        "return firstReader:read(1)",
        "NetLib.HttpRequest.Send(first)",
    };
    for (const char* code : stale) {
        SCOPED_TRACE(code);
        const std::string error = ErrorOf(code);
        EXPECT_NE(error.find("has ended"), std::string::npos) << error;
    }

    // The second request is sent only after the stale calls, so the header, body, path and method
    // recorded by the server show that none of them got through.
    Lua("second:SetCallback(function() secondText = second:GetResponseString() end) second:Send()");
    ASSERT_TRUE(PumpUntilLua("secondText ~= nil"));
    EXPECT_EQ(Eval<std::string>("secondText"), "second answer");
    const RecordedRequest wire = server.LastRequest();
    EXPECT_EQ(wire.path, "/b");
    EXPECT_EQ(wire.method, "POST");
    EXPECT_EQ(wire.Header("X-Owner"), "second");
    EXPECT_EQ(wire.body, "second body");
    EXPECT_EQ(server.RequestCount(), 2u) << "the stale Send sent nothing";

    // A released cursor refuses as well.
    Lua("w = net:CreateBufferBlockWriter(NetLib.BufferBlock()) net:ReleaseBufferBlockWriter(w)");
    EXPECT_NE(ErrorOf("w:write('x')").find("released"), std::string::npos);
    EXPECT_NE(ErrorOf("net:ReleaseBufferBlockWriter(w)").find("released"), std::string::npos);
}

TEST_F(NetBindingsTest, BadArgumentsRaiseClearLuaErrors) {
    HttpServer server;
    Start(server);
    SetString("url", server.Url("/x"));
    // The request gets a header before the bad calls, to show afterwards that they left it alone.
    Lua("req = net:CreateGeneralHttpRequest(url, 'GET', 1000, 0) req:SetHeader('Kept', 'yes')");
    struct Case {
        const char* code;
        const char* error;
    };
    // The doubled backslash hands Lua the escape \0, so the zero byte appears inside the Lua
    // string; a real one in the C++ literal would cut the code short. Close neighbours are told
    // apart: 1.5 is not an integer, -1 is one but out of range, and 4 bytes of the three-byte
    // 'abc' fall outside 0..3.
    const Case cases[] = {
        {"net:CreateApiServerHttpRequest('me', 0, url, 1000, 0)",
         "bad argument #1 to 'NetLib.NetLibManager:CreateApiServerHttpRequest' (number expected, got string)"},
        {"net:CreateApiServerHttpRequest(1, 0, url, 1.5, 0)", "number has no integer representation"},
        {"net:CreateApiServerHttpRequest(1, 0, url, -1, 0)", "number out of range"},
        {"net:CreateGeneralHttpRequest(url, 'GET')", "no overload of 'NetLib.NetLibManager:CreateGeneralHttpRequest'"},
        {"net:CreateApiServerUdpRequest(1, 'udp://127.0.0.1:9\\0x', 1000, 0)", "url must not contain a NUL byte"},
        {"net:CreateFileDownloader('', url, 1000, 0)", "path must not be empty"},
        {"req:SetHeader('X', 'a\\0b')", "header value must not contain a NUL byte"},
        {"req:SetHeader('', 'v')", "header name must not be empty"},
        {"req:SetBody('abc', 4)", "byte count 4 outside 0..3"},
        {"req:SetCallback(42)", "function expected, got number"},
        {"req:GetResponseString(5)", "NetLib.TextEncoding expected, got number"},
        {"req.Rcode = 3", "read-only"},
        {"req:SetRange(-5)", "range start must not be negative"},
        {"NetLib.HttpRequest.Send(NetLib.BufferBlock())", "NetLib.HttpRequest expected, got NetLib.BufferBlock"},
        {"NetLib.BufferBlock(-1)", "byte count must not be negative"},
        {"NetLib.BufferBlock('abc'):Commit(2000)", "outside the held space"},
        {"net:CreateBufferBlockReader(NetLib.BufferBlock('short')):readMessageId()", "fewer than 8 bytes left"},
        {"net:CreateBufferBlockReader('bytes')", "NetLib.BufferBlock expected, got string"},
        {"net:SetGlobalUdpDatagramHandler(nil)", "function expected, got nil"},
        {"NetLib.ResultCode.Succeeded = 5", "read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string error = ErrorOf(c.code);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Nothing was lost on the way: the request is as it was and still usable.
    EXPECT_TRUE(Eval<bool>("req.IsValid"));
    EXPECT_EQ(Eval<std::string>("req:GetHeader('Kept')"), "yes");
    // The refused SetHeader must not leave a header with an empty or shortened value, and the
    // refused SetBody must not leave a partial body.
    EXPECT_EQ(Eval<std::string>("req:GetHeader('X')"), "");
    EXPECT_EQ(Eval<int>("req.ContentLength"), 0);
    EXPECT_FALSE(LoggedContains(engine::LogType::Exception, ""));
}

TEST_F(NetBindingsTest, RequestsGoBackWhenTheLuaStateGoesWithOneInFlight) {
    HttpServer server;
    server.Serve("/slow", HttpReply{.status = 200, .body = "late", .delayMs = 300});
    UdpServer udp;
    Start(server, &udp);
    udp.DropNext(1);  // the datagram is answered only on its resend
    SetString("slowUrl", server.Url("/slow"));
    // The script leaves four kinds of loose ends: two requests in flight, one never sent, a writer
    // on a datagram already sent, and a reader over a block of the script's own. The callbacks
    // count through Test.Called, so a late one would be noticed.
    Lua(R"(
        local h = net:CreateGeneralHttpRequest(slowUrl, "GET", 10000, 0)
        h:SetCallback(function() Test.Called() end)
        h:Send()
        local u = net:CreateGeneralUdpRequest(net:GetUrl('BL-UDP'), 400, 3)
        local w = net:CreateBufferBlockWriter(u.ReqDatagram)
        w:writeMessageId(u.MessageId)
        u:SetCallback(function() Test.Called() end)
        u:Send()
        -- Held but never sent, and a cursor never released: both must come back too.
        idle = net:CreateApiServerHttpRequest(1, 2, slowUrl, 1000, 0)
        idle:SetCallback(function() Test.Called() end)
        reader = net:CreateBufferBlockReader(NetLib.BufferBlock("abc"))
    )");
    env.reset();  // the restart path: the host's state closes with both requests out
    // Takes a fresh snapshot on each call, which the wait below depends on.
    const auto pools = [&] { return manager->PoolCountsForTests(); };
    EXPECT_EQ(pools().apiHttp, 1u) << "the idle request went back when its state closed";
    EXPECT_EQ(pools().reader, 1u);
    EXPECT_EQ(pools().writer, 1u);
    // Unlike the idle request and the cursors, the two sent requests return only once their
    // network work has finished, so frames have to run with no Lua state left.
    ASSERT_TRUE(PumpUntil([&] { return pools().generalHttp == 1 && pools().generalUdp == 1; }));
    EXPECT_EQ(g_scriptCalls, 0) << "no callback into the closed state";
    // The first datagram was dropped and the second answered, so the resend took place after the
    // state had closed.
    EXPECT_EQ(udp.DatagramCount(), 2u);
}

TEST_F(NetBindingsTest, ObjectsTheScriptsLetGoOfAreCollectedBackIntoThePools) {
    HttpServer server;
    Start(server);
    SetString("url", server.Url("/x"));
    // The block makes the locals unreachable before collecting. Two passes are made because Lua
    // keeps an object with a finalizer alive through the cycle that finalizes it, and frees it in
    // a later one.
    Lua(R"(
        do
            local r = net:CreateGeneralHttpRequest(url, 'GET', 1000, 0)
            r:SetCallback(function() Test.Called() end)
            local u = net:CreateApiServerUdpRequest(1, net:GetUrl('BL-UDP'), 1000, 0)
            local w = net:CreateBufferBlockWriter(u.ReqDatagram)
        end
        collectgarbage() collectgarbage()
    )");
    // No frame runs in between: the objects have to be back as a direct result of the collection.
    const auto pools = manager->PoolCountsForTests();
    EXPECT_EQ(pools.generalHttp, 1u);
    EXPECT_EQ(pools.apiUdp, 1u);
    EXPECT_EQ(pools.writer, 1u);
    EXPECT_EQ(g_scriptCalls, 0) << "dropped requests end without calling back";
}

TEST_F(NetBindingsTest, ValuesHeldAfterTheManagerIsDestroyedRefuseSafely) {
    HttpServer server;
    Start(server);
    SetString("url", server.Url("/x"));
    Lua(R"(
        held = net:CreateGeneralHttpRequest(url, 'POST', 1000, 0)
        held:SetRequestString("kept")
        body = held.ReqBody
        writer = net:CreateBufferBlockWriter(body)
        udpHeld = net:CreateApiServerUdpRequest(1, net:GetUrl('BL-UDP'), 1000, 0)
    )");
    // The pointer is cleared because it dangles from here on; the Lua state stays open and still
    // holds its values.
    engine::DestroyImmediate(&manager->sceneObject());
    manager = nullptr;
    Frames(1);
    struct Case {
        const char* code;
        const char* error;
    };
    // Requests, bodies and writers report that the manager has shut down, while `net`, which is
    // the manager itself, reports that it is destroyed.
    const Case cases[] = {
        {"held:Send()", "network manager has shut down"},
        {"return held.Rcode", "network manager has shut down"},
        {"return body:GetString()", "network manager has shut down"},
        {"writer:write('x')", "network manager has shut down"},
        {"udpHeld:Send()", "network manager has shut down"},
        {"net:GenerateMessageId()", "destroyed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string error = ErrorOf(c.code);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_TRUE(Eval<bool>("NetLib.NetLibManager.Instance == nil"));
    // The values are still held by globals, so this collection runs with the manager gone but does
    // not finalize them; closing the state does.
    Lua("collectgarbage() collectgarbage()");
    env.reset();  // the last handles go after their manager: nothing to hand back, nothing leaks
}

}  // namespace
}  // namespace NetLib
