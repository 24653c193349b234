// The SDK manager's delivery: order of the kinds, the deep-link gate, one batch per queue per
// frame, records nobody listens to, and reports from other threads.
#include "sdk/managers/sdk_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/main_thread.h"
#include "platform/engine/object.h"
#include "sdk/managers/facebook_manager.h"
#include "sdk/managers/login_client.h"
#include "sdk/managers/purchase_client.h"
#include "sdk_test_fixture.h"

namespace Vantio {
namespace {

// Checks how SDKManager carries records from the clients and vendor callbacks to script listeners.
// Records enter through a bridge event or a static enqueue method, wait in queues by kind, and are
// handed out when a test runs a frame. Listeners here are C++ functions that stand in for the Lua
// ones: true means the record was taken, false that it was declined. Tests therefore queue first,
// call Frames, and only then look at what was seen or logged.
class SdkManagerTest : public sdktest::SdkTest {
protected:
    std::shared_ptr<PurchaseEventArgs> Purchase(const std::string& productId) {
        auto e = std::make_shared<PurchaseEventArgs>();
        e->ProductId = productId;
        return e;
    }
    std::shared_ptr<LoginEventArgs> Login(const std::string& userId) {
        auto e = std::make_shared<LoginEventArgs>();
        e->Result = true;
        e->UserId = userId;
        return e;
    }
    // A listener that records "<tag>:<text>" into `seen` and takes the record.
    template <class T, class Text>
    static typename LuaEvent<T>::Listener Recorder(std::vector<std::string>& seen, std::string tag, Text text) {
        // seen is captured by reference, so it has to outlive the listener. It is a fixture
        // member, and TearDown resets the singletons before members are destroyed.
        return [&seen, tag, text](SDKManager*, const std::shared_ptr<T>& e) {
            seen.push_back(tag + ":" + text(*e));
            return true;
        };
    }
    std::vector<std::string> seen;
};

TEST_F(SdkManagerTest, CreatesItsPersistentObjectAndWiresTheClientsOnce) {
    SDKManager* m = SDKManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sceneObject().name(), "SDKManager");
    // A second call returns the same object and must not subscribe again, which the handler counts
    // below confirm.
    EXPECT_EQ(SDKManager::Instance(), m);
    EXPECT_EQ(m->purchaseClient, &PurchaseClient::Instance());
    // Nothing else in this test subscribes to the client events, so the single handler on each is
    // the manager's own.
    EXPECT_EQ(PurchaseClient::Instance().OnPurchased.Count(), 1);
    EXPECT_EQ(LoginClient::Instance().OnLogin.Count(), 1);
    EXPECT_EQ(FacebookManager::Instance().OnLogined.Count(), 1);
}

TEST_F(SdkManagerTest, AManagerMadeAnewDoesNotDoubleTheReports) {
    engine::Destroy(&SDKManager::Instance()->sceneObject());
    // The destroyed object goes away with the frame. Until then Instance() could still return the
    // old manager and the rest of the test would prove nothing, hence the ASSERT that follows.
    Frames(1);
    ASSERT_FALSE(SDKManager::exists());
    SDKManager* m = SDKManager::Instance();
    m->LuaOnPurchased += Recorder<PurchaseEventArgs>(seen, "purchased", [](const PurchaseEventArgs& e) { return e.ProductId; });
    IPurchaseClientBridge& store = PurchaseClient::Instance().bridge();
    store.OnPurchased(&store, Purchase("gems_100"));
    Frames(1);
    // Had the old manager's subscription stayed beside the new one, the same purchase would be
    // queued twice and appear twice here.
    EXPECT_EQ(seen, (std::vector<std::string>{"purchased:gems_100"}));
    EXPECT_EQ(PurchaseClient::Instance().OnPurchased.Count(), 1);
    EXPECT_EQ(LoginClient::Instance().OnLogin.Count(), 1);
}

TEST_F(SdkManagerTest, APurchaseIsDeliveredBeforeARestoreWhateverTheArrivalOrder) {
    SDKManager* m = SDKManager::Instance();
    auto product = [](const PurchaseEventArgs& e) { return e.ProductId; };
    m->LuaOnPurchased += Recorder<PurchaseEventArgs>(seen, "purchased", product);
    m->LuaOnRestored += Recorder<PurchaseEventArgs>(seen, "restored", product);
    IPurchaseClientBridge& store = PurchaseClient::Instance().bridge();
    // Arrival is restore, purchase, restore. Delivery puts the purchase first and keeps the two
    // restores in their own order: old_gems, then old_coins.
    store.OnRestored(&store, Purchase("old_gems"));
    store.OnPurchased(&store, Purchase("gems_100"));
    store.OnRestored(&store, Purchase("old_coins"));
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"purchased:gems_100", "restored:old_gems", "restored:old_coins"}));
}

TEST_F(SdkManagerTest, KindsReachTheScriptsInTheFixedOrderWithTheirLogLines) {
    SDKManager* m = SDKManager::Instance();
    // Opens the gate for deep links; otherwise the last expected entry would still be waiting
    // after the frame.
    m->setHasRegisterHandlers(true);
    m->LuaOnLogin += Recorder<LoginEventArgs>(seen, "login", [](const LoginEventArgs& e) { return e.UserId; });
    m->LuaOnPurchaseUpdated +=
        Recorder<MessageEventArgs>(seen, "updated", [](const MessageEventArgs& e) { return e.Message; });
    m->LuaOnAdClose += Recorder<AdCloseEventArgs>(seen, "close", [](const AdCloseEventArgs& e) { return e.Message; });
    m->LuaOnInstallReferrerReceived +=
        Recorder<InstallReferrerEvent>(seen, "referrer", [](const InstallReferrerEvent& e) { return e.Data; });
    m->LuaOnDeepLinkReceived +=
        Recorder<AppsFlyerEventArgs>(seen, "deeplink", [](const AppsFlyerEventArgs& e) { return e.deepLinkData; });
    m->LuaOnPurchased += Recorder<PurchaseEventArgs>(seen, "purchased", [](const PurchaseEventArgs& e) { return e.ProductId; });

    // The kinds are raised in exactly the reverse of the expected delivery order, so a manager
    // that simply delivered by arrival would fail.
    SDKManager::OnDeepLinkReceived("{\"af_dp\":\"tamo://shop\"}");
    auto referrer = std::make_shared<InstallReferrerEvent>();
    referrer->Data = "utm_source=test";
    SDKManager::EnqueueInstallReferrer(referrer);
    auto close = std::make_shared<AdCloseEventArgs>();
    close->Message = "closed";
    SDKManager::EnqueueAdClose(close);
    // Logins and store records enter at the bridge events, which also covers the clients'
    // forwarding. The null sender does no harm, because listeners receive the manager as sender.
    LoginClient::Instance().bridge().OnLogin(nullptr, Login("g-1"));
    auto products = std::make_shared<MessageEventArgs>();
    products->Message = "[{\"id\":\"gems_100\"}]";
    PurchaseClient::Instance().bridge().OnUpdated(nullptr, products);
    PurchaseClient::Instance().bridge().OnPurchased(nullptr, Purchase("gems_100"));
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"purchased:gems_100", "updated:[{\"id\":\"gems_100\"}]", "login:g-1",
                                              "close:closed", "referrer:utm_source=test",
                                              "deeplink:{\"af_dp\":\"tamo://shop\"}"}));
    // A single product message leaves two log lines, each with the full message text.
    EXPECT_TRUE(LogHas("SDKManager OnUpdated:[{\"id\":\"gems_100\"}]"));
    EXPECT_TRUE(LogHas("SDKManager UpdatePurchaseClient:[{\"id\":\"gems_100\"}]"));
    EXPECT_TRUE(LogHas("SDKManager LuaOnAdClose"));
    EXPECT_TRUE(LogHas("InstallReferrer Queue Invoke."));
    EXPECT_TRUE(LogHas("AppsFlyer DeepLink:{\"af_dp\":\"tamo://shop\"}"));
}

TEST_F(SdkManagerTest, DeepLinksWaitForTheScriptsAndThenArriveInOrder) {
    SDKManager* m = SDKManager::Instance();
    // No listener exists yet, so the links must stay queued over the coming frames.
    for (const char* link : {"one", "two", "three"}) SDKManager::OnDeepLinkReceived(link);
    Frames(3);
    EXPECT_TRUE(LogHas("AppsFlyer LuaOnDeepLinkReceived == null"));
    // The manager stops at the first undeliverable link and tries again next frame: three frames
    // give three lines, not one for each link in each frame.
    EXPECT_EQ(LogCount("AppsFlyer UpdateDeepLinkReferrer break"), 3);
    m->LuaOnDeepLinkReceived +=
        Recorder<AppsFlyerEventArgs>(seen, "deeplink", [](const AppsFlyerEventArgs& e) { return e.deepLinkData; });
    // A listener alone is not enough; the links also need the flag that says the scripts have
    // registered their handlers.
    Frames(1);
    EXPECT_TRUE(seen.empty()) << "held until hasRegisterHandlers";
    m->setHasRegisterHandlers(true);
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"deeplink:one", "deeplink:two", "deeplink:three"}));
}

TEST_F(SdkManagerTest, AListenerThatRaisesItsOwnKindAgainLetsTheFrameEnd) {
    SDKManager* m = SDKManager::Instance();
    int delivered = 0;
    m->LuaOnLogin += [&](SDKManager*, const std::shared_ptr<LoginEventArgs>&) {
        // The listener queues a new record while it is being served. A frame that drained the
        // queue until empty would reach 1000 and stop there, so the limit turns an endless loop
        // into a failed check. With one batch per frame, the counts are 1 and then 2.
        if (++delivered < 1000) SDKManager::EnqueueLogin(Login("again"));
        return true;
    };
    SDKManager::EnqueueLogin(Login("first"));
    Frames(1);
    EXPECT_EQ(delivered, 1);
    Frames(1);
    EXPECT_EQ(delivered, 2);
}

TEST_F(SdkManagerTest, RecordsNobodyListensToAreDroppedExceptDeepLinks) {
    SDKManager* m = SDKManager::Instance();
    SDKManager::EnqueueLogin(Login("nobody"));
    SDKManager::OnDeepLinkReceived("kept");
    // This frame runs before any listener exists. The login is used up by it, while the deep link
    // stays in its queue.
    Frames(1);
    m->LuaOnLogin += Recorder<LoginEventArgs>(seen, "login", [](const LoginEventArgs& e) { return e.UserId; });
    m->LuaOnDeepLinkReceived +=
        Recorder<AppsFlyerEventArgs>(seen, "deeplink", [](const AppsFlyerEventArgs& e) { return e.deepLinkData; });
    // With both listeners and the flag now in place, anything still queued would arrive, so the
    // missing login really was dropped.
    m->setHasRegisterHandlers(true);
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"deeplink:kept"}));
}

TEST_F(SdkManagerTest, APurchaseNoLiveListenerTakesIsLoggedWithItsProduct) {
    SDKManager* m = SDKManager::Instance();
    // The scripts' listener is still registered but its Lua state is gone: it declines.
    m->LuaOnPurchased += [](SDKManager*, const std::shared_ptr<PurchaseEventArgs>&) { return false; };
    SDKManager::EnqueuePurchase(Purchase("gems_500"));
    Frames(1);
    // A purchase that nobody takes may be one the player has paid for, so the log names its
    // product.
    EXPECT_TRUE(LogHas("SDKManager purchase reached no live listener (scripts restarting?): productId=gems_500"))
        << AllLog();
    // The declining listener stays on the list ahead of this one. One listener that takes the
    // record is enough, so the log count remains 1.
    m->LuaOnPurchased += Recorder<PurchaseEventArgs>(seen, "purchased", [](const PurchaseEventArgs& e) { return e.ProductId; });
    SDKManager::EnqueuePurchase(Purchase("gems_100"));
    Frames(1);
    EXPECT_EQ(LogCount("reached no live listener"), 1);
}

TEST_F(SdkManagerTest, AFailingListenerIsLoggedAndTheNextRecordStillArrives) {
    SDKManager* m = SDKManager::Instance();
    m->LuaOnLogin += [&](SDKManager*, const std::shared_ptr<LoginEventArgs>& e) -> bool {
        // A C++ exception stands in for a Lua error; the manager logs its text behind the same
        // "LuaException: " prefix.
        if (e->UserId == "bad") throw std::runtime_error("attempt to index a nil value");
        seen.push_back(e->UserId);
        return true;
    };
    // Both records are in the same batch with the failing one first, so "good" arrives only if the
    // failure ends that record and not the frame.
    SDKManager::EnqueueLogin(Login("bad"));
    SDKManager::EnqueueLogin(Login("good"));
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"good"}));
    EXPECT_TRUE(LogHas("LuaException: attempt to index a nil value"));
}

TEST_F(SdkManagerTest, GoogleAndFacebookSignInsBothReachLuaOnLogin) {
    SDKManager* m = SDKManager::Instance();
    m->LuaOnLogin += Recorder<LoginEventArgs>(seen, "login", [](const LoginEventArgs& e) { return e.UserId; });
    // The two sign-ins come from different clients but share one event and one queue, so they
    // arrive in the order they were raised.
    LoginClient::Instance().bridge().OnLogin(nullptr, Login("google-7"));
    FacebookManager::Instance().OnLogined(nullptr, Login("facebook-9"));
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"login:google-7", "login:facebook-9"}));
}

TEST_F(SdkManagerTest, ADeepLinkFromAnotherThreadLeavesTheManagersCreationToTheMainThread) {
    // The test means something only if no manager exists yet, since the thread below must not be
    // what creates it.
    ASSERT_FALSE(SDKManager::exists());
    std::thread vendor([] { SDKManager::OnDeepLinkReceived("from-vendor"); });
    // Joining first makes sure that the report is complete before the main thread looks for a
    // manager.
    vendor.join();
    EXPECT_FALSE(SDKManager::exists()) << "created on the vendor thread";
    Frames(1);  // the posted creation runs on the main thread
    ASSERT_TRUE(SDKManager::exists());
    // The link was queued before the manager existed and has to survive its creation, then wait
    // for a listener and the flag like any other.
    SDKManager* m = SDKManager::Instance();
    m->LuaOnDeepLinkReceived +=
        Recorder<AppsFlyerEventArgs>(seen, "deeplink", [](const AppsFlyerEventArgs& e) { return e.deepLinkData; });
    m->setHasRegisterHandlers(true);
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"deeplink:from-vendor"}));
}

TEST_F(SdkManagerTest, ADeepLinkOnTheMainThreadCreatesTheManagerAtOnce) {
    // The same call as from the vendor thread, but here no frame is needed before the manager
    // exists.
    SDKManager::OnDeepLinkReceived("first");
    EXPECT_TRUE(SDKManager::exists());
}

}  // namespace
}  // namespace Vantio
