// Web requests run on the engine's web I/O thread: transfers move on while no frame runs, request
// queues refill their slots without waiting for a frame, and completions still reach the main
// thread in a later Pump, in order, exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/web_request.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

using namespace std::chrono_literals;
using engine::WebRequest;
using engine::WebRequestOptions;
using engine::WebRequestResult;
using engine::WebRequests;
using testsupport::HttpReply;
using testsupport::HttpServer;

namespace {

// Runs requests against a local server with two ways of waiting: one never pumps, to show what
// happens without frames, and the other pumps until a condition holds.
class WebIoThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Discards log output during the tests.
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
    }
    void TearDown() override {
        // Requests are reset first, while the silent sink is still installed, so anything logged
        // during that reset stays quiet.
        WebRequests::ResetForTests();
        engine::Log::ResetForTests();
    }
    // Waits (no Pump) until every request has received `bytes` body bytes.
    static bool AllReceivedWithoutFrames(const std::vector<std::shared_ptr<WebRequest>>& requests, std::uint64_t bytes) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            // The count must match exactly; a request that received too much would time out here
            // rather than pass.
            if (std::all_of(requests.begin(), requests.end(), [&](const auto& r) { return r->DownloadedBytes() == bytes; }))
                return true;
            WebRequests::WaitForActivity(20);
        }
        return false;
    }
    // Pumps at least once, then tests the condition, so a completion delivered by that Pump is
    // seen in the same round. The deadline is tested after the condition, so a late success still
    // counts, and a hang becomes a failed assertion.
    static bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            WebRequests::Pump();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            WebRequests::WaitForActivity(20);
        }
    }
};

TEST_F(WebIoThreadTest, TransfersFinishWithoutFramesAndOnePumpDeliversEachOnce) {
    HttpServer server;
    constexpr std::uint64_t kSize = 256 * 1024;
    // The size and the second argument are repeated in GeneratedBytes below, so the received body
    // can be compared byte for byte.
    server.Serve("/blob", HttpReply::Generated(kSize, 3));
    std::vector<std::shared_ptr<WebRequest>> requests;
    // One counter per request. A duplicate delivery shows up as a 2, which a plain total could
    // hide behind a missing one.
    std::vector<int> calls(12, 0);
    std::vector<int> order;
    for (int i = 0; i < 12; ++i)
        requests.push_back(WebRequests::Send(WebRequestOptions::Get(server.Url("/blob")), [&, i](const WebRequest&) {
            ++calls[static_cast<std::size_t>(i)];
            order.push_back(i);
        }));
    ASSERT_TRUE(AllReceivedWithoutFrames(requests, kSize)) << "transfers wait for frames";
    // Ended between frames, but nothing is delivered outside a Pump.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 0), 12);
    // The byte counters have reached the full size, yet the body stays empty until a Pump hands it
    // over.
    for (const auto& r : requests) EXPECT_TRUE(r->Body().empty());
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 12; }));
    // Extra Pumps after the last delivery give a repeated callback the chance to show itself.
    for (int i = 0; i < 3; ++i) WebRequests::Pump();
    EXPECT_EQ(calls, std::vector<int>(12, 1));
    for (const auto& r : requests) {
        EXPECT_EQ(r->Result(), WebRequestResult::Success) << r->Error();
        EXPECT_EQ(r->Body(), testsupport::GeneratedBytes(0, kSize, 3));
        EXPECT_EQ(r->ResponseCode(), 200);
        EXPECT_EQ(r->ExpectedBytes(), static_cast<std::int64_t>(kSize));
    }
    EXPECT_EQ(WebRequests::RunningCount(), 0u);
}

TEST_F(WebIoThreadTest, AQueueRunsItsSlotsInSendOrderAndRefillsThemBetweenFrames) {
    HttpServer server;
    HttpReply slow = HttpReply::Text(200, "ok");
    // The delay keeps a slot occupied for a while, so requests that should wait have time to go
    // out too early if the queue lets them.
    slow.delayMs = 40;
    for (int i = 0; i < 8; ++i) server.Serve("/r" + std::to_string(i), slow);
    server.Serve("/free", slow);
    std::vector<std::shared_ptr<WebRequest>> queued;
    for (int i = 0; i < 8; ++i) {
        auto options = WebRequestOptions::Get(server.Url("/r" + std::to_string(i)));
        // The queue name and its slot count travel with each request; there is no separate setup
        // call.
        options.queue = "bundles";
        options.queueSlots = 2;
        queued.push_back(WebRequests::Send(std::move(options)));
    }
    // Outside the queue: not held back by it.
    auto free = WebRequests::Send(WebRequestOptions::Get(server.Url("/free")));
    // Two is the length of the body "ok". All eight bodies arriving with two slots and no Pump
    // means the slots were refilled between frames.
    ASSERT_TRUE(AllReceivedWithoutFrames(queued, 2)) << "a queue waits for frames to start its next request";
    // The bytes are in, but the requests count as done only after Pumps deliver them.
    ASSERT_TRUE(PumpUntil([&] { return free->IsDone() && std::all_of(queued.begin(), queued.end(), [](auto& r) { return r->IsDone(); }); }));

    std::map<std::string, int> arrival;
    std::map<int, int> perConnection;
    int position = 0;
    for (const auto& r : server.Requests()) {
        // Turns the server's request log into a position per path, so the order of arrival can be
        // compared by name.
        arrival[r.path] = position++;
        // Queued requests are counted per connection; the free one is left out because it may use
        // a connection of its own.
        if (r.path != "/free") ++perConnection[r.connection];
    }
    // The free request was sent last but needs no slot, while /r2 must wait for one of the delayed
    // replies before it.
    EXPECT_LT(arrival["/free"], arrival["/r2"]) << "the free request waited behind the queue";
    // Two at a time: the third starts only after one of the first two ended, and so on.
    for (int i = 0; i + 2 < 8; ++i)
        EXPECT_LT(arrival["/r" + std::to_string(i)], arrival["/r" + std::to_string(i + 2)]) << i;
    // Requests in flight together need separate connections, while later ones can reuse an idle
    // connection, so two slots should never need a third.
    EXPECT_LE(perConnection.size(), 2u) << "more than two of the queue's requests ran at once";
}

TEST_F(WebIoThreadTest, AbortingAWaitingRequestCompletesItOnceAndItNeverGoesOut) {
    HttpServer server;
    HttpReply slow = HttpReply::Text(200, "ok");
    // Holds the only slot long enough for the second request to be aborted while it is still
    // waiting.
    slow.delayMs = 60;
    server.Serve("/first", slow);
    server.Serve("/second", slow);
    auto queued = [&](const char* path) {
        auto options = WebRequestOptions::Get(server.Url(path));
        options.queue = "one";
        options.queueSlots = 1;
        return options;
    };
    int firstCalls = 0, secondCalls = 0;
    auto first = WebRequests::Send(queued("/first"), [&](const WebRequest&) { ++firstCalls; });
    auto second = WebRequests::Send(queued("/second"), [&](const WebRequest&) { ++secondCalls; });
    // The first request has the single slot, so this one is aborted before it is sent.
    second->Abort();
    // The request is done as soon as Abort returns, with no Pump in between.
    EXPECT_TRUE(second->IsDone());
    // Waits for both callbacks: the aborted request must still report completion, and the first
    // must be unaffected.
    ASSERT_TRUE(PumpUntil([&] { return firstCalls == 1 && secondCalls == 1; }));
    for (int i = 0; i < 3; ++i) WebRequests::Pump();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(second->Error(), "Request aborted");
    EXPECT_EQ(first->Result(), WebRequestResult::Success);
    // The server's own log is the proof that the aborted request never reached it.
    for (const auto& r : server.Requests()) EXPECT_NE(r.path, "/second");
}

TEST_F(WebIoThreadTest, TheCertificateCheckRunsOnTheMainThreadInsideAPump) {
    // Declared first so that it is destroyed last and the authority file stays on disk for the
    // whole request.
    testsupport::TempDir dir;
    testsupport::HttpServerOptions tls;
    tls.tls = true;
    tls.credential = testsupport::TestCertificateAuthority::Shared().Server(testsupport::CertKind::Valid);
    HttpServer server(tls);
    server.Serve("/secure", HttpReply::Text(200, "secret"));
    auto options = WebRequestOptions::Get(server.Url("/secure"));
    // The client is given the same test authority that issued the server's credential, so normal
    // verification can succeed and the accept callback gets its turn.
    options.certificate.caFile = testsupport::TestCertificateAuthority::Shared().WriteCaFile(dir.path()).string();
    const auto mainThread = std::this_thread::get_id();
    bool inPump = false;
    int checks = 0;
    // Both flags start true and can only be cleared, so one call from the wrong place is
    // remembered. They prove nothing if no call happens, which is why the number of checks is
    // asserted as well.
    bool onMain = true, duringPump = true;
    options.certificate.accept = [&](const engine::CertificateChain& chain) {
        ++checks;
        onMain = onMain && std::this_thread::get_id() == mainThread;
        duringPump = duringPump && inPump;
        return !chain.der.empty();
    };
    auto request = WebRequests::Send(std::move(options));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // PumpUntil is not used here because the flag must be raised around each Pump and lowered
    // during the wait, so a check that runs while waiting is caught.
    while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
        inPump = true;
        WebRequests::Pump();
        inPump = false;
        WebRequests::WaitForActivity(20);
    }
    EXPECT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
    EXPECT_EQ(request->Body(), "secret");
    EXPECT_GE(checks, 1);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(duringPump);
}

}  // namespace

// A body step runs once, off the main thread, for successful answers only, and the completion
// sees what it made (the step ran before the completion was handed over).
TEST_F(WebIoThreadTest, ABodyStepRunsOffTheMainThreadBeforeTheCompletionAndOnlyForSuccesses) {
    HttpServer server;
    server.Serve("/ok", HttpReply::Text(200, "payload"));
    server.Serve("/missing", HttpReply::Status(404));
    struct Seen {
        int steps = 0;
        std::thread::id thread;
        std::string body;
    };
    const std::thread::id main = std::this_thread::get_id();
    struct Case {
        const char* path;
        WebRequestResult result;
        int steps;
    };
    // The missing page still completes, as a protocol error, but its body step must not run.
    for (const Case& c : {Case{"/ok", WebRequestResult::Success, 1}, Case{"/missing", WebRequestResult::ProtocolError, 0}}) {
        SCOPED_TRACE(c.path);
        // Shared ownership keeps the record alive for as long as the step's closure exists, even
        // though the step runs on another thread.
        auto seen = std::make_shared<Seen>();
        auto options = WebRequestOptions::Get(server.Url(c.path));
        options.onBodyOffMainThread = [seen](const std::string& body) {
            ++seen->steps;
            seen->thread = std::this_thread::get_id();
            seen->body = body;
        };
        int completions = 0;
        // A copy taken inside the completion freezes what the step had done by then; reading the
        // shared record later could not prove the order.
        Seen atCompletion;
        auto request = WebRequests::Send(std::move(options), [&](const WebRequest&) {
            ++completions;
            atCompletion = *seen;
        });
        ASSERT_TRUE(PumpUntil([&] { return completions > 0; }));
        for (int i = 0; i < 3; ++i) WebRequests::Pump();
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(request->Result(), c.result);
        EXPECT_EQ(atCompletion.steps, c.steps);
        // Without a step the recorded thread id is the default one, which differs from any running
        // thread, so the comparison would pass without meaning anything.
        if (c.steps > 0) {
            EXPECT_NE(atCompletion.thread, main);
            EXPECT_EQ(atCompletion.body, "payload");
            // Handing the body to the step does not take it away from the request.
            EXPECT_EQ(request->Body(), "payload");
        }
    }
}
