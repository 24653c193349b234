// The SDK events as the scripts use them: Lua listeners added and removed through the bindings,
// records read field by field, a purchase finished from its Lua listener over the Java stand-in,
// and listeners of a closed Lua state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "java/shared_jvm.h"
#include "platform/lua/lua_env.h"
#include "sdk/android_platform.h"
#include "sdk/managers/login_client.h"
#include "sdk/managers/purchase_client.h"
#include "sdk/managers/sdk_manager.h"
#include "sdk/managers/sdk_manager_bindings.h"
#include "sdk_test_fixture.h"
#include "standin_server.h"

namespace Vantio {
namespace {

// Drives the SDK events from real Lua code, with each test running chunks in a fresh Lua state.
// Scripts add listeners through the bindings, records are queued by the clients or straight from
// C++, and a frame then delivers them to the Lua functions. Results come back through Lua globals
// or the captured log. The manager's listener lists live in C++ and outlast a Lua state, which is
// why several tests close or replace the state while listeners are still registered.
class LuaEventsTest : public sdktest::SdkTest {
protected:
    void SetUp() override {
        SdkTest::SetUp();
        // The bindings are registered before the state is made, so the new state can offer the
        // Vantio tables to the scripts.
        RegisterSdkManagerBindings();
        env = std::make_unique<lua::LuaEnv>();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the Lua state closes first, while the bindings and the SDK
        // singletons it may refer to still exist.
        env.reset();
        lua::Bindings::Unregister("sdk_managers");
        SdkTest::TearDown();
    }
    // The leading "=" makes Lua use "test" literally as the chunk name in error messages.
    void Run(const std::string& code) { env->DoString(code, "=test"); }
    std::string Global(const char* name) { return env->GetGlobal<std::string>(name); }

    std::unique_ptr<lua::LuaEnv> env;
};

TEST_F(LuaEventsTest, ScriptsSubscribeReadTheRecordsAndUnsubscribe) {
    // onLogin and onPurchased are globals because a later chunk must pass the very same function
    // to RemoveLuaOnLogin; a local would be out of reach once this chunk ends.
    Run(R"(
        seen = ""
        local m = Vantio.SDKManager.Instance
        function onLogin(sender, e)
            seen = seen .. string.format("login %s %s %s %s|", tostring(sender == m), tostring(e.Result), e.UserId, e.Log)
        end
        function onPurchased(sender, e)
            seen = seen .. string.format("purchased %d %s %s %s|", e.PurchaseStatus, e.ProductId, tostring(e.OrderId), e.Signature)
        end
        m:AddLuaOnLogin(onLogin)
        m:AddLuaOnPurchased(onPurchased)
        m:AddLuaOnDeepLinkReceived(function(sender, e) seen = seen .. "deeplink " .. e.deepLinkData .. "|" end)
        m.hasRegisterHandlers = true
        Vantio.LoginClient.Instance:Login("")
    )");
    auto purchase = std::make_shared<PurchaseEventArgs>();
    purchase->ProductId = "gems_100";
    purchase->Signature = "c2ln";
    // Raised on the bridge's own event, so the record takes the whole way through the client and
    // the manager's queue to Lua.
    PurchaseClient::Instance().bridge().OnPurchased(nullptr, purchase);
    SDKManager::OnDeepLinkReceived("{\"af_dp\":\"tamo://shop\"}");
    Frames(1);
    // The login was raised first but the purchase arrives first, since delivery goes by kind. The
    // unset OrderId reads as nil, and the two spaces after "false" surround an empty UserId.
    EXPECT_EQ(Global("seen"),
              "purchased 0 gems_100 nil c2ln|login true false  Not Support.|deeplink {\"af_dp\":\"tamo://shop\"}|");

    // Clearing seen first means that any text found after the next frame can only come from a
    // listener that was not removed.
    Run(R"(
        seen = ""
        assert(Vantio.SDKManager.Instance:RemoveLuaOnLogin(onLogin))
        Vantio.LoginClient.Instance:Login("")
    )");
    Frames(1);
    EXPECT_EQ(Global("seen"), "");
}

TEST_F(LuaEventsTest, ARaisingListenerIsLoggedPerRecordAndTheFrameGoesOn) {
    // Two logins make two records. For each, the first listener raises and the second is skipped,
    // so count stays 0 while two exceptions are logged.
    Run(R"(
        count = 0
        local m = Vantio.SDKManager.Instance
        m:AddLuaOnLogin(function() error("listener broke") end)
        m:AddLuaOnLogin(function() count = count + 1 end)
        Vantio.LoginClient.Instance:Login("")
        Vantio.LoginClient.Instance:Login("")
    )");
    Frames(1);
    EXPECT_EQ(env->GetGlobal<int>("count"), 0) << "the raise stops at the failing listener, per record";
    EXPECT_EQ(LogCount("LuaException: "), 2) << AllLog();
}

TEST_F(LuaEventsTest, ListenersOfAClosedStateDeclineAndAPurchaseToNoOneIsLogged) {
    Run(R"(Vantio.SDKManager.Instance:AddLuaOnPurchased(function() end))");
    env.reset();  // the scripts restart: their state is gone, the registration is not
    auto purchase = std::make_shared<PurchaseEventArgs>();
    purchase->ProductId = "gems_500";
    SDKManager::EnqueuePurchase(purchase);
    Frames(1);
    EXPECT_TRUE(LogHas("SDKManager purchase reached no live listener (scripts restarting?): productId=gems_500"));
}

TEST_F(LuaEventsTest, RestartedScriptsDoNotPileUpListenersOfTheirClosedStates) {
    for (int restart = 0; restart < 5; ++restart) {
        // Each assignment closes the previous state without removing its listeners. Five rounds
        // register five purchase listeners, yet only the one belonging to the live state may
        // remain.
        env = std::make_unique<lua::LuaEnv>();
        Run(R"(
            local m = Vantio.SDKManager.Instance
            m:AddLuaOnPurchased(function() end)
            m:AddLuaOnLogin(function() end)
        )");
    }
    SDKManager* m = SDKManager::Instance();
    EXPECT_EQ(m->LuaOnPurchased.Count(), 1) << "listeners of closed states stayed on the list";
    EXPECT_EQ(m->LuaOnLogin.Count(), 1);
    // Removal goes by function identity, so the same f is used throughout. The second removal
    // finds nothing and returns false instead of raising.
    Run(R"(
        local m = Vantio.SDKManager.Instance
        local f = function() end
        m:AddLuaOnRestored(f)
        assert(m:RemoveLuaOnRestored(f))
        assert(not m:RemoveLuaOnRestored(f))
    )");
    EXPECT_EQ(m->LuaOnRestored.Count(), 0);
}

TEST_F(LuaEventsTest, APurchaseIsFinishedByItsLuaListenerOverTheJavaStandIn) {
    sdktest::StandInServer server;
    auto bridge = javatest::SharedBridge();
    ASSERT_NE(bridge, nullptr);
    javatest::ResetStandIns();
    javatest::StandInAnswer("storeUrl", server.url());
    // Installed before the script first touches SDKManager, so that its store requests reach Java
    // and not the empty bridge.
    InstallAndroidPlatform(bridge);
    Run(R"(
        log = ""
        local m = Vantio.SDKManager.Instance
        m:AddLuaOnPurchased(function(sender, e)
            log = log .. "purchased " .. e.ProductId .. " " .. tostring(#e.Data > 0) .. " " .. tostring(#e.Signature > 0)
            sender.purchaseClient:Finish(e.ProductId)
        end)
        m.purchaseClient:Init("setup")
        m.purchaseClient:Purchase("gems_100", "10001")
    )");
    // The purchase is already queued when the chunk returns; the listener, and with it Finish,
    // runs only in this frame.
    Frames(1);
    EXPECT_EQ(Global("log"), "purchased gems_100 true true");
    // The calls are listed one per line in the order Java saw them. Finish comes last because the
    // listener made it after delivery.
    EXPECT_EQ(javatest::StandInCalls(), "init(setup)\npurchase(gems_100, 10001)\nfinish(gems_100)");
    EXPECT_EQ(server.store.purchases(), 1);
}

}  // namespace
}  // namespace Vantio
