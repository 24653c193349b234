// Reports from four service threads at once, while the main thread runs frames and a fifth thread
// keeps changing the listener list: every record arrives exactly once, on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/java/fake_bridge.h"
#include "sdk/android_activity.h"
#include "sdk/managers/login_client.h"
#include "sdk/purchase_client_bridge_android.h"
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

namespace Vantio {
namespace {

// The store writes its product text on its own thread while Init replays it on the main thread.
TEST(PurchaseBridgeThreadsTest, ProductInformationWrittenOnTheStoresThreadIsReadSafelyByInit) {
    auto fake = std::make_shared<java::FakeBridge>();
    fake->SetStaticField(ANDROID_PLAYER_CLASS, "currentActivity", "Landroid/app/Activity;",
                         fake->NewObject("android/app/Activity"));
    const java::Object billing = fake->NewObject(PurchaseClientBridgeAndroid::BILLING_CLASS);
    fake->AnswerStatic(PurchaseClientBridgeAndroid::BILLING_CLASS, "getInstance",
                       "(Landroid/app/Activity;)Lcom/harbel/vantio/HBBillingClient;", billing);
    fake->OnCall(PurchaseClientBridgeAndroid::BILLING_CLASS, "init",
                 "(Ljava/lang/String;Lcom/harbel/vantio/IOrvoPurchase;)V",
                 [](std::span<const java::Value>) -> java::Result<java::Value> { return java::Value(); });
    PurchaseClientBridgeAndroid store(fake);
    store.Init("setup");
    ASSERT_TRUE(store.inited());
    std::atomic<int> torn{0};
    store.OnUpdated += [&](const void*, const std::shared_ptr<MessageEventArgs>& e) {
        if (e->Message.rfind("[{\"v\":", 0) != 0) ++torn;
    };
    std::thread storeThread([&] {
        for (int i = 0; i < 5000; ++i) store.updateProducts("[{\"v\":" + std::to_string(i) + "}]");
    });
    for (int i = 0; i < 5000; ++i) store.Init("again");
    storeThread.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(store.productInfos().value(), "[{\"v\":4999}]");
    EXPECT_EQ(fake->CallsOf("init").size(), 1u);
}

}  // namespace
}  // namespace Vantio
