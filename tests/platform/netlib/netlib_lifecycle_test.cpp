// Exactly one finish per request: abort, release, shutdown, restart, and callbacks that act on
// their own request.
#include <gtest/gtest.h>

#include "platform/netlib/netlib.h"
#include "platform/netlib/netlib_harness.h"
#include "support/http_server.h"
#include "support/udp_server.h"

namespace netlibtest {
namespace {

using testsupport::HttpReply;
using testsupport::HttpServer;

// The tests rely on this reply holding a request open after the server has counted it, so any
// finish they see has to come from an abort, a release or a shutdown and not from an answer.
HttpReply Stall() {
    HttpReply r;
    r.stall = true;
    return r;
}

class NetlibLifecycleTest : public NetlibTest {};

// Two requests to the same stalled URL are aborted at different points: one while it is still only
// queued, the other once the server has seen it. Both owe exactly one finish, and just the second
// may show a begin.
TEST_F(NetlibLifecycleTest, AbortBeforeBeginAndInFlightFinishOnceWithTheText) {
    HttpServer server;
    server.Serve("/stall", Stall());
    Start();
    HttpReq& early = NewHttp(server.Url("/stall"));
    HttpReq& late = NewHttp(server.Url("/stall"));
    ASSERT_EQ(netlib_perform_http_request(early.h), 1);
    ASSERT_EQ(netlib_perform_http_request(late.h), 1);
    // Perform only queues the request. Nothing has been pumped yet, so this abort lands before
    // begin, and its finish has to wait for a later pump.
    netlib_abort_http_request(early.h, "player left");
    EXPECT_TRUE(early.events.empty()) << "abort never calls back";
    // The count reaching 1 is the sign that late is in flight. The early request must not add to
    // it, as it was aborted before it was sent.
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    netlib_abort_http_request(late.h, "too slow");
    // A repeated abort must change nothing: the text of the first one, "too slow", is what finish
    // reports below.
    netlib_abort_http_request(late.h, "twice");
    ASSERT_TRUE(PumpUntil([&] { return early.finishes && late.finishes; }));
    // Keeps pumping after the awaited finishes so that a wrong second one has time to show up.
    // Without this the exact event lists would be compared too early to catch it.
    PumpFor(200ms);
    EXPECT_EQ(early.events, (std::vector<std::string>{"finish 4"})) << "no begin for a request aborted first";
    EXPECT_EQ(early.errorAtFinish, "player left");
    EXPECT_EQ(late.events, (std::vector<std::string>{"begin", "finish 4"}));
    EXPECT_EQ(late.errorAtFinish, "too slow");
    EXPECT_EQ(late.finishes, 1);
    // The handles are idle again and can run a new exchange.
    netlib_set_http_request_url(late.h, server.Url("/missing").c_str());
    // The events are cleared but the finish counter is not, so the end of the second run is
    // awaited as finishes == 2. Nothing is served at /missing, which makes the 404 proof of a real
    // new exchange.
    late.events.clear();
    ASSERT_EQ(netlib_perform_http_request(late.h), 1);
    ASSERT_TRUE(PumpUntil([&] { return late.finishes == 2; }));
    EXPECT_EQ(late.status, 404);
}

TEST_F(NetlibLifecycleTest, AbortOfAnOpenResponseClosesItFirst) {
    HttpServer server;
    // At 4096 bytes every 20 ms, 10,000,000 bytes need about 2,442 pieces or some 49 seconds, so
    // the response is certainly still open when the first body callback aborts it.
    HttpReply slow = HttpReply::Generated(10'000'000, 3);
    slow.throttleBytes = 4096;
    slow.throttlePauseMs = 20;
    server.Serve("/big", slow);
    Start();
    HttpReq& r = NewHttp(server.Url("/big"));
    r.onBody = [](HttpReq& q, const uint8_t*, uint32_t) { netlib_abort_http_request(q.h, "enough"); };
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    PumpFor(200ms);
    // A response that was opened with "start" has to be closed with "end" before the finish, even
    // when the abort comes from inside the body callback.
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "start 200", "header", "body", "end", "finish 4"}));
    EXPECT_EQ(r.finishes, 1);
}

// Catches three requests in different states with one shutdown: an HTTP request still queued, one
// waiting for its response, and a UDP request waiting for its answer. The same process must then
// be able to start the library again.
TEST_F(NetlibLifecycleTest, ShutdownAbortsEverythingInFlightThenStartsAgain) {
    HttpServer server;
    server.Serve("/stall", Stall());
    server.Serve("/ok", HttpReply::Text(200, "again"));
    testsupport::UdpServer udp;
    // Far more drops than the test sends, so the datagram arrives and is counted but stays
    // unanswered.
    udp.DropNext(1000);
    Start();
    HttpReq& queued = NewHttp(server.Url("/stall"));
    HttpReq& running = NewHttp(server.Url("/stall"));
    UdpReq& waiting = NewUdp("udp://127.0.0.1:" + std::to_string(udp.Port()), 5, "ping");
    netlib_perform_http_request(running.h);
    netlib_perform_udp_request(waiting.h);
    // Both counters are needed before going on; otherwise the shutdown could hit requests that had
    // not begun, and the expected "begin" entries would be missing.
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1 && udp.DatagramCount() == 1; }));
    netlib_perform_http_request(queued.h);  // not begun yet
    // The event lists are checked with no pump in between, so all three finishes must have been
    // delivered by the time this returns.
    Shutdown();
    EXPECT_EQ(queued.events, (std::vector<std::string>{"finish 4"}));
    EXPECT_EQ(running.events, (std::vector<std::string>{"begin", "finish 4"}));
    EXPECT_EQ(waiting.events, (std::vector<std::string>{"begin", "finish 4"}));
    // Pumping a library that was shut down must be harmless and must not deliver the same finishes
    // again.
    PumpFor(100ms);
    EXPECT_EQ(running.finishes, 1);
    EXPECT_EQ(waiting.finishes, 1);

    // After shutdown: requests still finish (with an error) and a new start-up works.
    HttpReq& idle = NewHttp(server.Url("/ok"));
    // Perform still accepts the request and returns 1 while the library is down. The failure is
    // reported through the finish callback, so callers have a single place to handle it.
    ASSERT_EQ(netlib_perform_http_request(idle.h), 1);
    ASSERT_TRUE(PumpUntilFinished(idle));
    EXPECT_EQ(idle.code, NETLIB_RESULT_ERROR);
    Start();
    HttpReq& fresh = NewHttp(server.Url("/ok"));
    ASSERT_EQ(netlib_perform_http_request(fresh.h), 1);
    ASSERT_TRUE(PumpUntilFinished(fresh));
    EXPECT_EQ(fresh.body, "again");
    // This handle was aborted by the shutdown and never released. It takes a new URL and runs on
    // the restarted library, which moves its finish count from 1 to 2.
    netlib_set_http_request_url(running.h, server.Url("/ok").c_str());
    ASSERT_EQ(netlib_perform_http_request(running.h), 1) << "old handles work after the restart";
    ASSERT_TRUE(PumpUntil([&] { return running.finishes == 2; }));
    EXPECT_EQ(running.body, "again");
}

// Five requests each act on themselves from a different callback, and all run side by side. The
// library must therefore cope with a request being reused, aborted or freed while it is still
// calling that request's callback.
TEST_F(NetlibLifecycleTest, CallbacksMayResendAbortOrReleaseTheirOwnRequest) {
    HttpServer server;
    server.Serve("/ok", HttpReply::Text(200, "ok"));
    server.Serve("/big", HttpReply::Generated(3'000'000, 9));
    Start();

    // Resends itself from its finish callback, twice.
    HttpReq& resender = NewHttp(server.Url("/ok"));
    // The counter is already raised when this callback runs: it resends at 1 and at 2 and stops at
    // 3, which gives three exchanges in all.
    resender.onFinish = [](HttpReq& q) {
        if (q.finishes < 3) {
            netlib_reset_http_request(q.h);  // what a pooled request does first
            // After the reset the request is configured and given its URL again before it is
            // performed. The URL is the one recorded at finish, which without a channel is the
            // address first asked for.
            NetlibTest::Configure(q, "", "GET");
            netlib_set_http_request_url(q.h, q.realUrlAtFinish.c_str());
            EXPECT_EQ(netlib_perform_http_request(q.h), 1);
        }
    };
    // Releases itself in its finish callback.
    HttpReq& selfRelease = NewHttp(server.Url("/ok"));
    selfRelease.onFinish = [](HttpReq& q) {
        netlib_release_http_request(q.h);
        q.released = true;
    };
    // Releases itself in the middle of the body: aborted, one finish, then freed.
    HttpReq& midRelease = NewHttp(server.Url("/big"));
    midRelease.onBody = [](HttpReq& q, const uint8_t*, uint32_t) {
        // A body of 3,000,000 bytes can come in several pieces. The flag keeps the release to a
        // single call even if this callback were to run again.
        if (!q.released) {
            netlib_release_http_request(q.h);
            q.released = true;
        }
    };
    // Aborts itself from begin and from reset.
    HttpReq& beginAbort = NewHttp(server.Url("/ok"));
    beginAbort.onBegin = [](HttpReq& q) { netlib_abort_http_request(q.h, "from begin"); };
    // Nothing is expected to listen on port 1, so the first attempt fails and leads to a reset.
    // With five retries allowed, six begins would be possible; the single begin checked below
    // proves that the abort cancels the remaining attempts.
    HttpReq& resetAbort = NewHttp("http://127.0.0.1:1/");
    netlib_set_http_request_max_retry_count(resetAbort.h, 5);
    resetAbort.onReset = [](HttpReq& q) { netlib_abort_http_request(q.h, "from reset"); };

    // Everything is performed before the first pump, so the callbacks of the five requests are
    // mixed with each other and not run one request at a time.
    for (HttpReq* r : {&resender, &selfRelease, &midRelease, &beginAbort, &resetAbort}) {
        ASSERT_EQ(netlib_perform_http_request(r->h), 1);
    }
    ASSERT_TRUE(PumpUntil([&] {
        return resender.finishes == 3 && selfRelease.finishes && midRelease.finishes && beginAbort.finishes &&
               resetAbort.finishes;
    }));
    // Leaves room for a fourth send of the resender or a second finish of the others to appear
    // before the exact counts are checked.
    PumpFor(300ms);
    EXPECT_EQ(resender.finishes, 3);
    EXPECT_EQ(resender.code, NETLIB_RESULT_SUCCEEDED);
    EXPECT_EQ(selfRelease.finishes, 1);
    EXPECT_EQ(midRelease.finishes, 1);
    EXPECT_EQ(midRelease.code, NETLIB_RESULT_ABORT);
    EXPECT_EQ(midRelease.events.back(), "finish 4");
    EXPECT_EQ(beginAbort.events, (std::vector<std::string>{"begin", "finish 4"}));
    EXPECT_EQ(beginAbort.errorAtFinish, "from begin");
    EXPECT_EQ(resetAbort.events, (std::vector<std::string>{"begin", "reset", "finish 4"}));
    // A released handle is unknown from then on: calls on it are refused, not undefined.
    EXPECT_EQ(netlib_perform_http_request(selfRelease.h), 0);
}

// A small answer reaches the main thread in one piece (start, headers, body and end together):
// a callback that aborts or releases its request at any step stops everything after it.
TEST_F(NetlibLifecycleTest, ActingOnTheRequestMidAnswerStopsTheRestOfIt) {
    HttpServer server;
    // One write: the client reads the whole answer at once.
    HttpReply oneWrite;
    // The declared length of 12 matches "small answer", so the body is complete and the answer
    // needs no closed connection to mark its end.
    oneWrite.rawResponse =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 12\r\nX-Extra: 1\r\n\r\nsmall answer";
    server.Serve("/ok", oneWrite);
    Start();
    // A plain run measures how many header callbacks this answer causes, so the last-header case
    // does not depend on a number written by hand. At least two are required, or the first and the
    // last header would be the same step.
    std::size_t headerCount = 0;
    {
        HttpReq& plain = NewHttp(server.Url("/ok"));
        ASSERT_EQ(netlib_perform_http_request(plain.h), 1);
        ASSERT_TRUE(PumpUntilFinished(plain));
        headerCount = plain.headers.size();
        ASSERT_GE(headerCount, 2u);
    }
    enum class Act { Abort, Release };
    enum class Step { Start, FirstHeader, LastHeader, Body, End };
    struct Case {
        const char* name;
        Step step;
        Act act;
        std::vector<std::string> events;
    };
    // The event list shows a run of equal callbacks once: "header" stands here a single time
    // although two or more headers arrive. To count header callbacks, look at the headers
    // themselves.
    const std::vector<std::string> full = {"begin", "start 200", "header", "body", "end", "finish 4"};
    // Each row lists what may still happen after the act. Acting in start skips header and body
    // but still owes "end" and "finish 4"; acting in the body or later leaves nothing to skip, so
    // those rows equal the full list.
    const std::vector<Case> cases = {
        {"abort in start", Step::Start, Act::Abort, {"begin", "start 200", "end", "finish 4"}},
        {"abort in first header", Step::FirstHeader, Act::Abort, {"begin", "start 200", "header", "end", "finish 4"}},
        {"abort in last header", Step::LastHeader, Act::Abort, {"begin", "start 200", "header", "end", "finish 4"}},
        {"abort in body", Step::Body, Act::Abort, full},
        {"abort in finish-response", Step::End, Act::Abort, full},
        {"release in start", Step::Start, Act::Release, {"begin", "start 200", "end", "finish 4"}},
        {"release in first header", Step::FirstHeader, Act::Release, {"begin", "start 200", "header", "end", "finish 4"}},
        {"release in body", Step::Body, Act::Release, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpReq& r = NewHttp(server.Url("/ok"));
        // The callback refers to an element of cases, which outlives the loop, so it stays valid
        // while the request runs.
        auto act = [&c](HttpReq& q) {
            // Header and body callbacks can run more than once. This check makes sure that a
            // handle already given up is not released a second time.
            if (q.finishes > 0 || q.released) return;
            if (c.act == Act::Abort) {
                netlib_abort_http_request(q.h, "enough");
            } else {
                netlib_release_http_request(q.h);
                q.released = true;
            }
        };
        switch (c.step) {
            case Step::Start: r.onStart = act; break;
            case Step::FirstHeader: r.onHeader = act; break;
            case Step::LastHeader:
                // The harness stores a header before it calls onHeader, so the size equals
                // headerCount exactly during the last one. Comparing with headerCount - 1 would
                // act one header too early.
                r.onHeader = [act, headerCount](HttpReq& q) {
                    if (q.headers.size() == headerCount) act(q);
                };
                break;
            case Step::Body: r.onBody = [act](HttpReq& q, const uint8_t*, uint32_t) { act(q); }; break;
            case Step::End: r.onEnd = act; break;
        }
        ASSERT_EQ(netlib_perform_http_request(r.h), 1);
        ASSERT_TRUE(PumpUntilFinished(r));
        PumpFor(100ms);
        EXPECT_EQ(r.events, c.events);
        EXPECT_EQ(r.finishes, 1);
        // The result is an abort even for the steps where the whole answer had already been read:
        // acting in "end" still comes before the finish and decides its code.
        EXPECT_EQ(r.code, NETLIB_RESULT_ABORT);
        if (c.step == Step::FirstHeader) {
            EXPECT_EQ(r.headers.size(), 1u) << "no header after the one that acted";
        }
        // Released requests are left out, because their handle is no longer known once they have
        // finished.
        if (c.act == Act::Abort) {
            // The handle is idle and whole: the same request runs to its end.
            r.onStart = r.onHeader = r.onEnd = nullptr;
            r.onBody = nullptr;
            // Events and body gather over runs, so both are emptied to compare the second run
            // alone. The finish counter keeps going, hence the wait for 2.
            r.events.clear();
            r.body.clear();
            ASSERT_EQ(netlib_perform_http_request(r.h), 1);
            ASSERT_TRUE(PumpUntil([&] { return r.finishes == 2; }));
            EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED);
            EXPECT_EQ(r.body, "small answer");
        }
    }
}

// The release comes from ordinary code while the request hangs at the server. It has to act as an
// abort first and free the handle only after the finish.
TEST_F(NetlibLifecycleTest, ReleaseInFlightOutsideCallbacksFinishesOnceThenFrees) {
    HttpServer server;
    server.Serve("/stall", Stall());
    Start();
    HttpReq& r = NewHttp(server.Url("/stall"));
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    netlib_release_http_request(r.h);
    r.released = true;
    // The finish callback still arrives after the release, so whatever it uses as context must
    // stay alive until then. Here r belongs to the fixture and does.
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.code, NETLIB_RESULT_ABORT);
    EXPECT_EQ(r.finishes, 1);
    netlib_release_http_request(r.h);  // a second release of a freed handle is logged, not a crash
    bool logged = false;
    for (const auto& line : Logs()) logged = logged || line.find("unknown HTTP request handle") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(NetlibLifecycleTest, NotStartedRequestsFinishWithErrorAtTheNextPump) {
    HttpReq& r = NewHttp("http://127.0.0.1:1/");
    // There is no Start call in this test. Perform accepts the request all the same and does not
    // call back by itself.
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    EXPECT_TRUE(r.events.empty());
    Dispatch();
    // "finish 1" is the error result. No begin comes before it, since the request never got as far
    // as an attempt.
    EXPECT_EQ(r.events, (std::vector<std::string>{"finish 1"}));
    EXPECT_NE(r.errorAtFinish.find("not running"), std::string::npos);
}

TEST_F(NetlibLifecycleTest, FlushRequestBeginsPerformedRequestsAtOnce) {
    HttpServer server;
    server.Serve("/ok", HttpReply::Text(200, "ok"));
    Start();
    HttpReq& r = NewHttp(server.Url("/ok"));
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    {
        // The flush runs the begin callback right here and not inside a pump helper, so the call
        // is wrapped in the scope that the harness provides for deliveries.
        Delivering scope;
        netlib_flush_request();
    }
    // Flushing stops at begin. Callbacks about the answer have to wait for the pumping further
    // down.
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin"}));
    ASSERT_TRUE(server.WaitForRequests(1, 10s)) << "sent without any netlib_handle_response";
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED);
}

TEST_F(NetlibLifecycleTest, ShutdownFromInsideACallbackIsSafe) {
    HttpServer server;
    server.Serve("/ok", HttpReply::Text(200, "ok"));
    server.Serve("/stall", Stall());
    Start();
    HttpReq& trigger = NewHttp(server.Url("/ok"));
    HttpReq& other = NewHttp(server.Url("/stall"));
    // Calls the library directly, while it is in the middle of delivering this very finish. The
    // shutdown then has to abort the other request without finishing the trigger again.
    trigger.onFinish = [](HttpReq&) { netlib_shutdown(); };
    netlib_perform_http_request(other.h);
    // The other request has to be at the server before the trigger is sent, so that the shutdown
    // meets it in flight and its result is surely an abort.
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    netlib_perform_http_request(trigger.h);
    ASSERT_TRUE(PumpUntil([&] { return trigger.finishes && other.finishes; }));
    EXPECT_EQ(other.code, NETLIB_RESULT_ABORT);
    EXPECT_EQ(other.finishes, 1);
    // A start after such a nested shutdown must give a working library, which the last request
    // proves with a complete exchange.
    Start();
    HttpReq& after = NewHttp(server.Url("/ok"));
    netlib_perform_http_request(after.h);
    ASSERT_TRUE(PumpUntilFinished(after));
    EXPECT_EQ(after.code, NETLIB_RESULT_SUCCEEDED);
}

}  // namespace
}  // namespace netlibtest
