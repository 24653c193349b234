// Callbacks from eight Java threads at once reach the handler intact; the handler only queues
// them, as the platform clients do, and the main thread drains the queue.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "java/shared_jvm.h"
#include "support/engine_fixture.h"

namespace java {
namespace {

TEST(JavaThreadsTest, CallbacksFromEightJavaThreadsArriveIntactAndOnce) {
    auto bridge = javatest::SharedBridge();
    ASSERT_NE(bridge, nullptr);
    constexpr int kThreads = 8, kEach = 500;
    std::mutex mutex;
    std::vector<std::pair<std::int32_t, std::string>> queue;
    std::set<std::thread::id> threads;
    {
        const std::string iface = "com/harbel/vantio/IOrvoInstallReferrer";
        auto callback = bridge->NewCallback(std::span(&iface, 1), [&](std::string_view method, std::span<const Value> a) {
            if (method != "onReceive" || a.size() != 2 || !a[0].Is<std::int32_t>() || !a[1].Is<std::string>()) {
                std::lock_guard lock(mutex);
                queue.emplace_back(-1, std::string(method));
                return Value();
            }
            std::lock_guard lock(mutex);
            queue.emplace_back(a[0].Get<std::int32_t>(), a[1].Get<std::string>());
            threads.insert(std::this_thread::get_id());
            return Value();
        });
        ASSERT_TRUE(callback);
        auto callers = bridge->FindClass("com/harbel/standin/Callers");
        ASSERT_TRUE(callers);
        ASSERT_TRUE(CallStatic(*bridge, callers.value(), "fromThreads", "(Lcom/harbel/vantio/IOrvoInstallReferrer;II)V",
                               callback.value(), kThreads, kEach));
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(queue.size(), static_cast<std::size_t>(kThreads * kEach));
    std::vector<bool> seen(kThreads * kEach, false);
    for (const auto& [code, data] : queue) {
        ASSERT_GE(code, 0) << data;
        ASSERT_LT(code, kThreads * kEach);
        EXPECT_FALSE(seen[static_cast<std::size_t>(code)]) << code;
        seen[static_cast<std::size_t>(code)] = true;
        EXPECT_EQ(data, "t" + std::to_string(code / kEach) + "-" + std::to_string(code % kEach));
    }
    EXPECT_EQ(threads.size(), static_cast<std::size_t>(kThreads));
}

// Native threads the JVM does not know call into Java at the same time (each is attached on first
// use and detached when it ends).
TEST(JavaThreadsTest, NativeThreadsCallJavaConcurrently) {
    auto bridge = javatest::SharedBridge();
    ASSERT_NE(bridge, nullptr);
    std::vector<std::thread> workers;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&, t] {
            auto types = bridge->FindClass("com/harbel/standin/Types");
            if (!types) return;
            for (int i = 0; i < 200; ++i) {
                const std::string text = "w" + std::to_string(t) + "-" + std::to_string(i) + "\xF0\x9F\x98\x80";
                if (CallStatic<std::string>(*bridge, types.value(), "echoString",
                                            "(Ljava/lang/String;)Ljava/lang/String;", text)
                        .value_or("") == text)
                    ++good;
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(good.load(), 8 * 200);
    // Each was detached when it ended: the JVM no longer lists it.
    auto callers = bridge->FindClass("com/harbel/standin/Callers");
    ASSERT_TRUE(callers);
    EXPECT_EQ(CallStatic<std::int32_t>(*bridge, callers.value(), "threadsNamed", "(Ljava/lang/String;)I", "harbel-native")
                  .value_or(-1),
              0);
}

}  // namespace
}  // namespace java
