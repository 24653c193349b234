// The Android sign-in and store bridges over the scripted Java bridge: what they ask Java, what a
// Java answer becomes, an answer that comes after the bridge is gone, and a missing Android class.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/java/fake_bridge.h"
#include "sdk/android_activity.h"
#include "sdk/client_bridges.h"
#include "sdk/login_client_bridge_android.h"
#include "sdk/purchase_client_bridge_android.h"

namespace Vantio {
namespace {

class ClientBridgesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The activity is scripted before a bridge exists, because the bridge's constructor hands
        // it to Java as its first argument.
        activity = fake->NewObject("android/app/Activity");
        fake->SetStaticField(ANDROID_PLAYER_CLASS, "currentActivity", "Landroid/app/Activity;", activity);
        fake->AddClass(LoginClientBridgeAndroid::LOGIN_CLASS);
        // A Java void method answers with an empty Value, so one lambda can serve both calls.
        auto none = [](std::span<const java::Value>) -> java::Result<java::Value> { return java::Value(); };
        fake->OnCall(LoginClientBridgeAndroid::LOGIN_CLASS, "login", "()V", none);
        fake->OnCall(LoginClientBridgeAndroid::LOGIN_CLASS, "logout", "()V", none);
    }
    // The callback object the bridge handed to Java's constructor.
    java::Object CallbackGivenToJava() {
        const auto made = fake->CallsOf("<init>");
        // The Java constructor receives the activity at index 0 and the callback at index 1. With
        // no construction recorded, or fewer than two arguments, the result is a null object. Only
        // the first construction is read, so a test should build a single bridge before asking.
        return made.empty() || made[0].args.size() < 2 ? java::Object() : made[0].args[1].Get<java::Object>();
    }

    std::shared_ptr<java::FakeBridge> fake = std::make_shared<java::FakeBridge>();
    java::Object activity;
};

TEST_F(ClientBridgesTest, GoogleSignInAnswersBecomeLoginRecords) {
    LoginClientBridgeAndroid bridge(fake);
    const auto made = fake->CallsOf("<init>");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].args[0].Get<java::Object>(), activity);
    std::vector<std::shared_ptr<LoginEventArgs>> got;
    bridge.OnLogin += [&](const void* sender, const std::shared_ptr<LoginEventArgs>& e) {
        EXPECT_EQ(sender, &bridge);
        got.push_back(e);
    };
    bridge.Login("not passed on");
    EXPECT_EQ(fake->CallsOf("login").size(), 1u);
    // Login takes a string, but the Java method has the signature ()V, so the text must stop at
    // the bridge.
    EXPECT_TRUE(fake->CallsOf("login")[0].args.empty());
    // The arguments are success, user id, name, email and log text, in that order. The first call
    // becomes Result false with Log "sign-in cancelled"; the second becomes UserId "g-7" with Name
    // "Seven".
    fake->Invoke(CallbackGivenToJava(), "OnSignInCallback", {false, "", "", "", "sign-in cancelled"});
    fake->Invoke(CallbackGivenToJava(), "OnSignInCallback", {true, "g-7", "Seven", "seven@example.com", ""});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0]->Result);
    EXPECT_EQ(got[0]->Log, "sign-in cancelled");
    EXPECT_TRUE(got[1]->Result);
    EXPECT_EQ(got[1]->UserId, "g-7");
    EXPECT_EQ(got[1]->Name, "Seven");
    EXPECT_EQ(got[1]->Email, "seven@example.com");
    EXPECT_EQ(got[1]->AccessToken, "") << "Google fills no token";
}

TEST_F(ClientBridgesTest, AnAnswerAfterTheBridgeIsGoneIsDropped) {
    // Declared outside the inner scope so that the callback object outlives the bridge, as it does
    // when Java keeps it.
    java::Object callback;
    {
        LoginClientBridgeAndroid bridge(fake);
        callback = CallbackGivenToJava();
    }
    // Java still holds the callback object and answers late: nothing is raised, nothing breaks.
    EXPECT_TRUE(fake->Invoke(callback, "OnSignInCallback", {true, "late", "", "", ""}).IsNull());
}

TEST_F(ClientBridgesTest, ASignInThatCannotStartIsAnsweredAtOnce) {
    // Replaces the answer scripted in SetUp, and has to come before Login runs.
    fake->OnCall(LoginClientBridgeAndroid::LOGIN_CLASS, "login", "()V", [](std::span<const java::Value>) -> java::Result<java::Value> {
        return java::FakeBridge::Throw("java.lang.IllegalStateException", "no Play services");
    });
    LoginClientBridgeAndroid bridge(fake);
    std::vector<std::shared_ptr<LoginEventArgs>> got;
    // The listener is added before Login because the failure is raised inside that call; no
    // callback from Java follows it.
    bridge.OnLogin += [&](const void*, const std::shared_ptr<LoginEventArgs>& e) { got.push_back(e); };
    bridge.Login("");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0]->Result);
    EXPECT_NE(got[0]->Log.find("no Play services"), std::string::npos) << got[0]->Log;
}

TEST_F(ClientBridgesTest, WithoutTheBillingClassStoreRequestsDoNothing) {
    PurchaseClientBridgeAndroid store(fake);  // com.harbel.vantio.HBBillingClient is not there
    store.Init("setup");
    store.Purchase("gems_100", "1");
    store.Finish("gems_100");
    store.Restore();
    EXPECT_FALSE(store.inited()) << "a later Init may still try";
    // Init gives up before any Java call is made, so the fake has nothing recorded under this
    // name.
    EXPECT_TRUE(fake->CallsOf("init").empty());
}

TEST_F(ClientBridgesTest, TheFactoriesChooseTheBridgeAndNullRestoresTheEmptyOne) {
    // The factory captures this fixture and is kept outside it, so it must be replaced before the
    // fixture is destroyed. The reset below does that, and checks the fallback as well.
    SetLoginClientBridgeFactory([this] { return std::make_unique<LoginClientBridgeAndroid>(fake); });
    EXPECT_NE(dynamic_cast<LoginClientBridgeAndroid*>(CreateLoginClientBridge().get()), nullptr);
    SetLoginClientBridgeFactory(nullptr);
    EXPECT_NE(dynamic_cast<LoginClientBridge*>(CreateLoginClientBridge().get()), nullptr);
    EXPECT_NE(dynamic_cast<PurchaseClientBridge*>(CreatePurchaseClientBridge().get()), nullptr);
}

}  // namespace
}  // namespace Vantio
