// Reports from four service threads at once, while the main thread runs frames and a fifth thread
// keeps changing the listener list: every record arrives exactly once, on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "sdk/managers/login_client.h"
#include "sdk/managers/sdk_manager.h"
#include "support/engine_fixture.h"
#include "util/singleton_registry.h"

namespace Vantio {
namespace {

class SdkManagerThreadsTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Log::SetSink([](engine::LogType, std::string_view) {});  // service threads may log
        SingletonRegistry::ResetAllForTests();
        SDKManager::ClearQueuesForTests();
    }
    void TearDown() override {
        SingletonRegistry::ResetAllForTests();
        SDKManager::ClearQueuesForTests();
        EngineTest::TearDown();
    }
};

TEST_F(SdkManagerThreadsTest, FourThreadsOfTenThousandReportsEachArriveOnceOnTheMainThread) {
    constexpr int kThreads = 4, kEach = 10000;
    SDKManager* m = SDKManager::Instance();
    const std::thread::id mainThread = std::this_thread::get_id();
    std::unordered_set<std::string> seen;
    int duplicates = 0, offMain = 0;
    m->LuaOnLogin += [&](SDKManager*, const std::shared_ptr<LoginEventArgs>& e) {
        if (std::this_thread::get_id() != mainThread) ++offMain;
        if (!seen.insert(e->UserId).second) ++duplicates;
        return true;
    };
    m->LuaOnPurchased += [&](SDKManager*, const std::shared_ptr<PurchaseEventArgs>& e) {
        if (std::this_thread::get_id() != mainThread) ++offMain;
        if (!seen.insert(e->ProductId).second) ++duplicates;
        return true;
    };

    std::atomic<bool> go{false};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> vendors;
    for (int t = 0; t < kThreads; ++t) {
        vendors.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            ILoginClientBridge& google = LoginClient::Instance().bridge();
            for (int k = 0; k < kEach; ++k) {
                // Half through a client's event (as a service reports), half straight into a queue.
                if (k % 2 == 0) {
                    auto e = std::make_shared<LoginEventArgs>();
                    e->UserId = "login-" + std::to_string(t) + "-" + std::to_string(k);
                    google.OnLogin(&google, e);
                } else {
                    auto e = std::make_shared<PurchaseEventArgs>();
                    e->ProductId = "purchase-" + std::to_string(t) + "-" + std::to_string(k);
                    SDKManager::EnqueuePurchase(e);
                }
            }
            --running;
        });
    }
    // Listeners come and go from another thread while the records are delivered.
    std::thread churn([&] {
        while (!go) std::this_thread::yield();
        const LuaEvent<LoginEventArgs>::Listener extra = [](SDKManager*, const std::shared_ptr<LoginEventArgs>&) {
            return false;
        };
        while (running > 0) {
            m->LuaOnLogin.Add(extra);
            m->LuaOnLogin.Remove(extra);
        }
    });
    LoginClient::Instance();  // made on the main thread before the vendors use it
    go = true;
    while (running > 0) Frames(1);
    for (auto& v : vendors) v.join();
    churn.join();
    Frames(1);

    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(offMain, 0);
    EXPECT_EQ(m->LuaOnLogin.Count(), 1);
}

}  // namespace
}  // namespace Vantio
