/*
 * Checks how log messages travel from a call through the filter and the handler chain to the
 * printed sink and the subscribed listeners. The fixture makes the test's thread the main thread
 * and collects printed lines, while single tests add listeners of their own. Messages logged on
 * another thread wait in a queue until the main thread drains it.
 */
#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/engine/main_thread.h"

namespace engine {
namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::ResetForTests();
        MainThread::ResetForTests();
        MainThread::Adopt();
        // The line arrives as a view, so it is copied to outlast the call. The sink captures this,
        // which is why TearDown resets the log before the fixture goes away.
        Log::SetSink([this](LogType type, std::string_view line) { printed.emplace_back(type, std::string(line)); });
    }
    void TearDown() override { Log::ResetForTests(); MainThread::ResetForTests(); }

    std::vector<std::pair<LogType, std::string>> printed;
};

TEST_F(LogTest, WorkerThreadMessagesReachSubscribersOnlyOnTheMainThread) {
    std::vector<std::pair<std::string, std::thread::id>> received;
    const int token = Log::AddMessageListener([&](const std::string& msg, const std::string&, LogType) {
        received.emplace_back(msg, std::this_thread::get_id());
    });
    std::thread worker([] { Log::Error("from worker"); });
    // Joining first means the message has surely been logged, so an empty list shows that it is
    // waiting and not merely late.
    worker.join();
    EXPECT_TRUE(received.empty()) << "a worker's message must wait for the main thread";
    Log::DrainQueued();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, "from worker");
    EXPECT_EQ(received[0].second, std::this_thread::get_id());
    Log::RemoveMessageListener(token);
}

TEST_F(LogTest, FilterLetsOnlyErrorsAssertionsAndExceptionsThrough) {
    // With the filter at Assert, info and warning are dropped, and three of the five messages
    // remain.
    Log::SetFilter(LogType::Assert);
    Log::Info("info");
    Log::Warning("warn");
    Log::Error("err");
    Log::Assert(false, "cond");
    Log::Exception(std::runtime_error("boom"));
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0], std::make_pair(LogType::Error, std::string("err")));
    EXPECT_EQ(printed[1], std::make_pair(LogType::Assert, std::string("Assertion failed: cond")));
    EXPECT_EQ(printed[2], std::make_pair(LogType::Exception, std::string("runtime_error: boom")));
}

// A handler in front of the engine's one may change a message's type; subscribers see the result.
TEST_F(LogTest, HandlerChainForwardsAndEventSeesForwardedType) {
    // Turns warnings into errors and passes everything else on unchanged, exceptions included.
    struct Promote : ILogHandler {
        std::shared_ptr<ILogHandler> next;
        void LogFormat(LogType type, const Object* ctx, std::string_view m) override {
            next->LogFormat(type == LogType::Warning ? LogType::Error : type, ctx, m);
        }
        void LogException(const std::exception_ptr& e, const Object* ctx) override { next->LogException(e, ctx); }
    };
    auto promote = std::make_shared<Promote>();
    // SetHandler returns the handler it replaces, which becomes next. Until that assignment is
    // done, promote is installed with a null next, so nothing may be logged in between.
    promote->next = Log::SetHandler(promote);
    std::vector<LogType> types;
    Log::AddMessageListener([&](const std::string&, const std::string&, LogType t) { types.push_back(t); });
    Log::Warning("w");
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0], LogType::Error);
    // Null brings back the default handler, and the return value is again the one replaced.
    EXPECT_EQ(Log::SetHandler(nullptr), promote);
    EXPECT_EQ(Log::Handler(), Log::DefaultHandler());
}

TEST_F(LogTest, ListenerMayLogAndRemoveItselfWhileRaised) {
    int calls = 0;
    // Declared before the listener so the lambda can capture it by reference and read the value
    // assigned once registration returns.
    int token = 0;
    token = Log::AddMessageListener([&](const std::string& msg, const std::string&, LogType) {
        ++calls;
        Log::RemoveMessageListener(token);
        // By now the listener is removed, so the nested message is printed but not delivered to
        // it: one call, two printed lines.
        if (msg == "first") Log::Info("second");
    });
    Log::Info("first");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(printed.size(), 2u);
}

}  // namespace
}  // namespace engine
