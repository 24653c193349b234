// Web requests as components see them: started in one frame, completed in a later frame by the
// engine's own frame loop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/engine/task.h"
#include "platform/engine/time.h"
#include "platform/engine/web_request.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"

namespace engine {
namespace {

class FrameWebRequestTest : public testsupport::EngineTest {};

// Turns the callback into something a task can await. The callback completes its own copy of done
// while the coroutine awaits the original, so both must share one state.
Task<std::string> Fetch(std::string url) {
    AsyncOperation<std::string> done;
    WebRequests::Send(WebRequestOptions::Get(std::move(url)), [done](const WebRequest& r) mutable {
        done.Complete(r.Result() == WebRequestResult::Success ? r.Body() : "failed");
    });
    co_return co_await done;
}

TEST_F(FrameWebRequestTest, ATaskAwaitsARequestAcrossFrames) {
    testsupport::HttpServer server;
    server.Serve("/hello", testsupport::HttpReply::Text(200, "world"));
    std::string body;
    std::int64_t startFrame = Time::frameCount();
    std::int64_t endFrame = -1;
    // The coroutine reaches its captures through the lambda object, so the lambda is a named local
    // that outlives the loop below.
    auto task = [&]() -> Task<void> {
        body = co_await Fetch(server.Url("/hello"));
        endFrame = Time::frameCount();
    };
    StartTask(task());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // An empty body means still pending. A failed request yields "failed", which ends the loop at
    // once and shows up in the comparison.
    while (body.empty() && std::chrono::steady_clock::now() < deadline) {
        Frames(1);
        WebRequests::WaitForActivity(20);
    }
    EXPECT_EQ(body, "world");
    EXPECT_GT(endFrame, startFrame);
}

// When the engine ends, its web requests end with it (no completion: no frame delivers one), and
// so does the I/O thread, while the TLS library is still there.
TEST_F(FrameWebRequestTest, TheEngineEndsItsRequestsWhenItEnds) {
    testsupport::HttpServer server;
    server.Serve("/stall", testsupport::HttpReply{.stall = true});
    bool completed = false;
    const auto request = WebRequests::Send(WebRequestOptions::Get(server.Url("/stall")), [&](const WebRequest&) { completed = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.RequestCount() == 0 && std::chrono::steady_clock::now() < deadline) Frames(1);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(WebRequests::RunningCount(), 1u);
    engine_.reset();
    EXPECT_EQ(WebRequests::RunningCount(), 0u);
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(completed);
}

}  // namespace
}  // namespace engine
