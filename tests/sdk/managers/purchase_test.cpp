// Purchases: the store bridge over the Java stand-in billing client on the real JVM, the store
// stand-in that signs purchase records, and the empty bridge.
#include <gtest/gtest.h>

#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

#include "java/shared_jvm.h"
#include "platform/services/service_http.h"
#include "sdk/android_platform.h"
#include "sdk/managers/purchase_client.h"
#include "sdk/managers/sdk_manager.h"
#include "sdk/purchase_client_bridge_android.h"
#include "sdk_test_fixture.h"
#include "standin_server.h"

namespace Vantio {
namespace {

class PurchaseTest : public sdktest::SdkTest {
protected:
    void SetUp() override {
        SdkTest::SetUp();
        bridge = javatest::SharedBridge();
        ASSERT_NE(bridge, nullptr);
        javatest::ResetStandIns();
    }
    PurchaseClientBridgeAndroid& AndroidStore() {
        return dynamic_cast<PurchaseClientBridgeAndroid&>(PurchaseClient::Instance().bridge());
    }
    // Records every OnUpdated message.
    std::vector<std::string>& WatchUpdates() {
        PurchaseClient::Instance().OnUpdated += [this](const void*, const std::shared_ptr<MessageEventArgs>& e) {
            // The store may answer on its own thread, so the list is written under the lock.
            std::lock_guard lock(mutex);
            updates.push_back(e->Message);
        };
        return updates;
    }
    // Returns a copy made under the lock, so a comparison never reads the list while a store
    // answer is being added.
    std::vector<std::string> Updates() {
        std::lock_guard lock(mutex);
        return updates;
    }

    std::shared_ptr<java::JniBridge> bridge;
    std::mutex mutex;
    std::vector<std::string> updates;
};

TEST_F(PurchaseTest, ASecondInitReplaysTheLastProductInformationWithoutAskingTheStore) {
    InstallAndroidPlatform(bridge);
    WatchUpdates();
    javatest::StandInAnswer("updateProducts", "[{\"id\":\"gems_100\",\"price\":\"0.99\"}]");
    PurchaseClient::Instance().Init("store-setup");
    EXPECT_EQ(Updates(), (std::vector<std::string>{"[{\"id\":\"gems_100\",\"price\":\"0.99\"}]"}));
    PurchaseClient::Instance().Init("again");
    // The second Init adds a second, identical message while Java's call text still shows one
    // init, so the message comes from what the client remembered.
    EXPECT_EQ(Updates().size(), 2u);
    EXPECT_EQ(Updates()[1], Updates()[0]);
    EXPECT_EQ(javatest::StandInCalls(), "init(store-setup)") << "the second Init went to the store";
}

TEST_F(PurchaseTest, ASecondInitBeforeAnyProductInformationRaisesNothing) {
    InstallAndroidPlatform(bridge);
    WatchUpdates();
    javatest::StandInAnswer("updateProducts", "");  // the store answers the set-up with no products
    PurchaseClient::Instance().Init("first");
    PurchaseClient::Instance().Init("second");
    EXPECT_EQ(Updates(), (std::vector<std::string>{""})) << "the empty answer itself, and no replay of it";
    // Even with nothing to replay, the second Init does not go back to the store.
    EXPECT_EQ(javatest::StandInCalls(), "init(first)");
}

TEST_F(PurchaseTest, APurchaseGoesEndToEndThroughTheScriptsAndTheStoreSignatureChecks) {
    sdktest::StandInServer server;
    javatest::StandInAnswer("storeUrl", server.url());
    InstallAndroidPlatform(bridge);
    SDKManager* m = SDKManager::Instance();
    std::vector<std::shared_ptr<PurchaseEventArgs>> purchased;
    m->LuaOnPurchased += [&](SDKManager* sender, const std::shared_ptr<PurchaseEventArgs>& e) {
        EXPECT_EQ(sender, m);
        purchased.push_back(e);
        // Finishing from inside the listener puts finish(gems_100) after the purchase in the call
        // text, which is checked below.
        sender->purchaseClient->Finish(e->ProductId);  // as the scripts do once granted
        return true;
    };
    // Init comes before Purchase, as the scripts do it, and the expected call text fixes that
    // order.
    m->purchaseClient->Init("setup");
    m->purchaseClient->Purchase("gems_100", "10001");
    EXPECT_TRUE(purchased.empty()) << "delivered on the main thread's next frame, not on the store's thread";
    Frames(1);
    ASSERT_EQ(purchased.size(), 1u);
    const PurchaseEventArgs& p = *purchased[0];
    EXPECT_EQ(p.PurchaseStatus, 0);
    EXPECT_EQ(p.ProductId, "gems_100");
    // The order id is optional, and this store leaves it unset; scripts see that as nil.
    EXPECT_FALSE(p.OrderId.has_value());
    // Data is the store's own record text. It is searched for single fields, so the test does not
    // depend on the rest of its content.
    EXPECT_NE(p.Data.find("\"productId\":\"gems_100\""), std::string::npos) << p.Data;
    EXPECT_NE(p.Data.find("\"userId\":\"10001\""), std::string::npos) << p.Data;
    EXPECT_EQ(javatest::StandInCalls(), "init(setup)\npurchase(gems_100, 10001)\nfinish(gems_100)");

    // The game server's check of the receipt: the record verifies, a changed one does not.
    auto verify = [&](const std::string& data, const std::string& signature) {
        const auto answer = services::SendToStandIn(
            server.url(), {.path = "/store/verify", .body = services::JsonObjectText({{"data", data}, {"signature", signature}})});
        // A missing HTTP answer becomes readable text, so a comparison fails with a clear message
        // and no null is dereferenced.
        return answer ? answer->body : std::string("no answer");
    };
    EXPECT_EQ(verify(p.Data, p.Signature), "{\"valid\":true,\"productId\":\"gems_100\"}");
    std::string forged = p.Data;
    // Swaps the first "gems_100" for another id of the same 8 characters, so the record stays well
    // formed. The signature covers the text of Data and therefore no longer matches.
    forged.replace(forged.find("gems_100"), 8, "gems_999");
    EXPECT_EQ(verify(forged, p.Signature), "{\"valid\":false}");
    // Here the data is untouched and the signature is properly made, but with a different key, so
    // it must be refused too.
    EXPECT_EQ(verify(p.Data, devserver::StoreStandIn::Sign("another-key", p.Data)), "{\"valid\":false}");
    // The data is a number and the signature is absent. Such a malformed request gets status 400,
    // unlike a well-formed receipt that fails the check, which gets an answer with valid false.
    const auto bad = services::SendToStandIn(server.url(), {.path = "/store/verify", .body = "{\"data\":1}"});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

TEST_F(PurchaseTest, RestoredPurchasesFollowThePurchasesOfTheSameFrame) {
    InstallAndroidPlatform(bridge);
    SDKManager* m = SDKManager::Instance();
    std::vector<std::string> order;
    // Both listeners append to one list, so the order between the two kinds can be checked and not
    // just their arrival.
    m->LuaOnPurchased += [&](SDKManager*, const std::shared_ptr<PurchaseEventArgs>& e) {
        order.push_back("purchased " + e->ProductId);
        return true;
    };
    m->LuaOnRestored += [&](SDKManager*, const std::shared_ptr<PurchaseEventArgs>&) {
        order.push_back("restored");
        return true;
    };
    m->purchaseClient->Init("setup");
    m->purchaseClient->Restore();  // answers first, on the store's thread
    m->purchaseClient->Purchase("coins_5", "10001");
    Frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"purchased coins_5", "restored"}));
    // Restore has no Java call of its own name; it shows up as queryPurchases(true).
    EXPECT_NE(javatest::StandInCalls().find("queryPurchases(true)"), std::string::npos);
}

TEST_F(PurchaseTest, WithoutAStoreEveryRequestReturnsAndNothingFires) {
    // One counter serves all four client events, so a zero at the end rules out each of them.
    int raised = 0;
    PurchaseClient& client = PurchaseClient::Instance();
    client.OnPurchased += [&](const void*, const std::shared_ptr<PurchaseEventArgs>&) { ++raised; };
    client.OnRestored += [&](const void*, const std::shared_ptr<PurchaseEventArgs>&) { ++raised; };
    client.OnUpdated += [&](const void*, const std::shared_ptr<MessageEventArgs>&) { ++raised; };
    client.OnInited += [&](const void*, const std::shared_ptr<PurchaseInitEventArgs>&) { ++raised; };
    // No platform is installed here, and the fixture cleared the factories, so the client is using
    // the empty bridge. The second Init has no earlier product information to replay.
    client.Init("setup");
    client.Init("again");
    client.Purchase("gems_100", "1");
    client.Finish("gems_100");
    client.Restore();
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(javatest::StandInCalls(), "") << "the empty bridge reached Java";
}

}  // namespace
}  // namespace Vantio
