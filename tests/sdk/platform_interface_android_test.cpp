// The Android platform's rules over the scripted bridge: channel, log flag, vibration, deep link,
// plain forwards and what every operation answers when its Java call fails.
#include "sdk/platform_interface_android.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <variant>

#include "platform/engine/device.h"
#include "platform/java/fake_bridge.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/stack.h"
#include "sdk/android_platform.h"
#include "sdk/firebase_manager_android.h"
#include "sdk/sdk_bindings.h"
#include "support/engine_fixture.h"
#include "util/singleton_registry.h"

namespace Vantio {
namespace {

using java::FakeBridge;
using java::Result;
using java::Value;

constexpr const char* META_SIG = "(Landroid/app/Activity;Ljava/lang/String;)Ljava/lang/String;";

class AndroidPlatformTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Device::ResetForTests();
        engine::Device::SetApplicationIdentifier("com.harbel.tamo");
        fake = std::make_shared<FakeBridge>();
        activity = fake->NewObject("android/app/Activity");
        fake->SetStaticField(PlatformInterfaceAndroid::PLAYER_CLASS, "currentActivity", "Landroid/app/Activity;",
                             activity);
        fake->AddClass(PlatformInterfaceAndroid::PLATFORM_CLASS);
        // getMetaValue reads `meta`, checking that the activity is the player's.
        fake->OnStatic(PlatformInterfaceAndroid::PLATFORM_CLASS, "getMetaValue", META_SIG,
                       [this](std::span<const Value> args) -> Result<Value> {
                           EXPECT_EQ(args[0], Value(activity));
                           const std::string key = args[1].Get<std::string>();
                           if (metaThrows) return FakeBridge::Throw("java.lang.RuntimeException", "no package info");
                           auto it = meta.find(key);
                           if (it == meta.end()) return Value();
                           return Value(it->second);
                       });
    }
    void TearDown() override {
        PlatformInterface::SetFactory(nullptr);
        PlatformInterface::SetInstanceForTests(nullptr);
        SingletonRegistry::ResetAllForTests();
        engine::Device::ResetForTests();
        EngineTest::TearDown();
    }
    std::size_t MetaCalls() const { return fake->CallsOf("getMetaValue").size(); }

    std::shared_ptr<FakeBridge> fake;
    java::Object activity;
    std::map<std::string, std::string> meta;
    bool metaThrows = false;
};

TEST_F(AndroidPlatformTest, ChannelByPackageIdAndMetaValue) {
    struct Case {
        const char* package;
        std::optional<const char*> channel;  // "tolvy.channel"; nullopt: missing
        int expected;
        bool asksMeta;
    };
    const Case cases[] = {
        {"com.harbel.tamo", "amazon", 501, true},
        {"com.harbel.tamo", "Amazon", 60, true},
        {"com.harbel.tamo", "AMAZON", 60, true},
        {"com.harbel.tamo", " amazon", 60, true},
        {"com.harbel.tamo", "amazon ", 60, true},
        {"com.harbel.tamo", "googleplay", 60, true},
        {"com.harbel.tamo", "", 60, true},
        {"com.harbel.tamo", std::nullopt, 60, true},
        {"com.harbel.tamo.amazon", std::nullopt, 501, false},
        {"com.harbel.tamo.amazon", "googleplay", 501, false},
        {"com.harbel.tamo.Amazon", std::nullopt, 60, true},
        {"com.harbel.amazon.tamo", std::nullopt, 60, true},
        {"amazon", std::nullopt, 60, true},
    };
    for (const Case& c : cases) {
        engine::Device::SetApplicationIdentifier(c.package);
        meta.clear();
        if (c.channel) meta["tolvy.channel"] = *c.channel;
        fake->ClearCalls();
        PlatformInterfaceAndroid p(fake);
        const std::string row = std::string(c.package) + " / " + (c.channel ? *c.channel : "(missing)");
        EXPECT_EQ(p.GetChannel(), c.expected) << row;
        EXPECT_EQ(MetaCalls(), c.asksMeta ? 1u : 0u) << row;
        if (c.asksMeta) {
            EXPECT_EQ(fake->CallsOf("getMetaValue")[0].args[1], Value("tolvy.channel")) << row;
        }
    }
    EXPECT_TRUE(Logged(engine::LogType::Error).empty());
}

TEST_F(AndroidPlatformTest, ChannelIsReadOnEveryCallAndAFailureAnswers60WithTheStack) {
    PlatformInterfaceAndroid p(fake);
    meta["tolvy.channel"] = "amazon";
    EXPECT_EQ(p.GetChannel(), 501);
    meta["tolvy.channel"] = "other";
    EXPECT_EQ(p.GetChannel(), 60);
    metaThrows = true;
    EXPECT_EQ(p.GetChannel(), 60);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "threw java.lang.RuntimeException: no package info"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[PlatformInterfaceAndroid] reading tolvy.channel failed"));
}

TEST_F(AndroidPlatformTest, LogFlagFromMetaData) {
    struct Case {
        std::optional<const char*> value;  // "tolvy.log.enable"; nullopt: missing
        bool expected;
        bool complains;  // a line saying the value is no boolean
    };
    const Case cases[] = {
        {"true", true, false},     {"TRUE", true, false},  {" TRUE ", true, false}, {"\tTrue\r\n", true, false},
        {"false", false, false},   {"FALSE", false, false}, {" false", false, false}, {"", false, false},
        {"   ", false, true},      {"yes", false, true},   {"1", false, true},      {"on", false, true},
        {"tr ue", false, true},    {"truex", false, true}, {std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        meta.clear();
        if (c.value) meta["tolvy.log.enable"] = *c.value;
        log_.clear();
        PlatformInterfaceAndroid p(fake);
        const std::string row = c.value ? std::string("\"") + *c.value + "\"" : "(missing)";
        EXPECT_EQ(p.GetLogFlag(), c.expected) << row;
        EXPECT_EQ(LoggedContains(engine::LogType::Error, "tolvy.log.enable is not a boolean"), c.complains) << row;
    }
    // The base build, for contrast, answers true.
    EXPECT_TRUE(PlatformInterface().GetLogFlag());
}

TEST_F(AndroidPlatformTest, LogFlagIsReadOnceEvenWhenTheReadingFails) {
    meta["tolvy.log.enable"] = "true";
    PlatformInterfaceAndroid on(fake);
    EXPECT_TRUE(on.GetLogFlag());
    meta["tolvy.log.enable"] = "false";
    EXPECT_TRUE(on.GetLogFlag());
    EXPECT_EQ(MetaCalls(), 1u);

    metaThrows = true;
    PlatformInterfaceAndroid failing(fake);
    EXPECT_FALSE(failing.GetLogFlag());
    metaThrows = false;
    meta["tolvy.log.enable"] = "true";
    EXPECT_FALSE(failing.GetLogFlag());  // stays off: the first reading decided
    EXPECT_EQ(MetaCalls(), 2u);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "reading tolvy.log.enable failed; logging off"));
}

TEST_F(AndroidPlatformTest, VibrationTypesMapToLengths) {
    fake->AnswerStatic(PlatformInterfaceAndroid::PLATFORM_CLASS, "vibrate", "(I)V", Value());
    PlatformInterfaceAndroid p(fake);
    const std::pair<int, std::int32_t> cases[] = {{0, 15}, {1, 15}, {2, 25}, {3, 35}, {4, 15}, {-1, 15}, {99, 15}};
    for (auto [type, length] : cases) {
        fake->ClearCalls();
        p.Vibrate(type);
        const auto calls = fake->CallsOf("vibrate");
        ASSERT_EQ(calls.size(), 1u) << type;
        EXPECT_EQ(calls[0].args[0], Value(length)) << type;
        EXPECT_EQ(calls[0].signature, "(I)V");
    }
}

TEST_F(AndroidPlatformTest, DeepLinkIsTheLaunchingIntentsDataString) {
    std::optional<std::string> data;  // nullopt: the intent carries no data
    bool noIntent = false, intentThrows = false;
    fake->OnCall("android/app/Activity", "getIntent", "()Landroid/content/Intent;",
                 [&](std::span<const Value>) -> Result<Value> {
                     if (intentThrows) return FakeBridge::Throw("java.lang.IllegalStateException", "destroyed");
                     if (noIntent) return Value();
                     return Value(fake->NewObject("android/content/Intent"));
                 });
    fake->OnCall("android/content/Intent", "getDataString", "()Ljava/lang/String;",
                 [&](std::span<const Value>) -> Result<Value> { return data ? Value(*data) : Value(); });
    PlatformInterfaceAndroid p(fake);
    data = "tamo://invite?code=7&from=\xE4\xB8\x96";
    EXPECT_EQ(p.GetDeeplinkUri(), *data);
    data.reset();
    EXPECT_EQ(p.GetDeeplinkUri(), "");
    noIntent = true;
    EXPECT_EQ(p.GetDeeplinkUri(), "");
    EXPECT_TRUE(Logged(engine::LogType::Error).empty());
    intentThrows = true;
    EXPECT_EQ(p.GetDeeplinkUri(), "");
    EXPECT_EQ(Logged(engine::LogType::Error).size(), 1u);
}

// Every forwarding operation: the Platform method it calls, what that answers, and what the
// operation answers when the method throws (the base answer).
TEST_F(AndroidPlatformTest, ForwardsReturnTheAnswerUnchangedAndTheBaseAnswerOnFailure) {
    engine::Device::SetOperatingSystem("Desk OS 1");
    using Answer = std::variant<bool, std::int64_t, std::string>;
    struct Case {
        const char* method;
        const char* signature;
        Value javaAnswer;
        std::function<Answer(PlatformInterface&)> call;
        Answer expected;
        Answer onFailure;
    };
    const Case cases[] = {
        {"getLocale", "()Ljava/lang/String;", "pt_BR", [](auto& p) { return Answer(p.GetLocale()); }, "pt_BR", "zh_CN"},
        {"getCountry", "()Ljava/lang/String;", "BR", [](auto& p) { return Answer(p.GetCountry()); }, "BR", "CN"},
        {"getMCC", "()Ljava/lang/String;", "724", [](auto& p) { return Answer(p.GetMCC()); }, "724", ""},
        {"getMNC", "()Ljava/lang/String;", "05", [](auto& p) { return Answer(p.GetMNC()); }, "05", ""},
        {"getOSVersion", "()Ljava/lang/String;", "14", [](auto& p) { return Answer(p.GetOSVersion()); }, "14",
         "Desk OS 1"},
        {"getGoogleAdid", "()Ljava/lang/String;", "ad-1", [](auto& p) { return Answer(p.GetAdvertisingIdentifier()); },
         "ad-1", ""},
        {"getMA", "()Ljava/lang/String;", "02:00", [](auto& p) { return Answer(p.GetMacAddress()); }, "02:00", ""},
        {"getLanguage", "()Ljava/lang/String;", "pt", [](auto& p) { return Answer(p.GetCurrentLanguage()); }, "pt",
         "zh_CN"},
        {"getFcmToken", "()Ljava/lang/String;", "\xF0\x9F\x98\x80tok", [](auto& p) { return Answer(p.GetFcmToken()); },
         "\xF0\x9F\x98\x80tok", ""},
        {"hasNotch", "()Z", true, [](auto& p) { return Answer(p.HasNotch()); }, true, false},
        {"canVibrate", "()Z", true, [](auto& p) { return Answer(p.CanVibrate()); }, true, false},
        {"isNotificationsEnabled", "()Z", true, [](auto& p) { return Answer(p.IsNotificationsEnabled()); }, true, false},
        {"isAppInstalled", "(Ljava/lang/String;)Z", true, [](auto& p) { return Answer(p.IsAppInstalled("com.x")); },
         true, false},
        {"getMemoryUsed", "()J", std::int64_t{1} << 33, [](auto& p) { return Answer(p.GetMemoryUsed()); },
         std::int64_t{1} << 33, std::int64_t{0}},
        {"getRemainingDiskSpaceInBytes", "()J", std::int64_t{5}, [](auto& p) { return Answer(p.GetRemainingDiskSpaceInBytes()); },
         std::int64_t{5}, std::int64_t{0}},
        {"getTotalDiskSpaceInBytes", "()J", std::int64_t{6}, [](auto& p) { return Answer(p.GetTotalDiskSpaceInBytes()); },
         std::int64_t{6}, std::int64_t{0}},
        {"getAppDataSize", "()J", std::int64_t{7}, [](auto& p) { return Answer(p.GetAppDataSize()); }, std::int64_t{7},
         std::int64_t{0}},
        {"getCpuTime", "()J", std::int64_t{-3}, [](auto& p) { return Answer(p.GetCpuTime()); }, std::int64_t{-3},
         std::int64_t{-1}},  // -1: the base's clock, checked below
    };
    for (const Case& c : cases) {
        fake->AnswerStatic(PlatformInterfaceAndroid::PLATFORM_CLASS, c.method, c.signature, c.javaAnswer);
        PlatformInterfaceAndroid p(fake);
        EXPECT_EQ(c.call(p), c.expected) << c.method;
        fake->OnStatic(PlatformInterfaceAndroid::PLATFORM_CLASS, c.method, c.signature,
                       [](std::span<const Value>) -> Result<Value> { return FakeBridge::Throw("java.lang.Error", "x"); });
        log_.clear();
        const Answer failed = c.call(p);
        if (std::string(c.method) == "getCpuTime")
            EXPECT_GT(std::get<std::int64_t>(failed), std::int64_t{1'700'000'000}) << c.method;
        else
            EXPECT_EQ(failed, c.onFailure) << c.method;
        EXPECT_EQ(Logged(engine::LogType::Error).size(), 1u) << c.method;
    }
    ASSERT_EQ(fake->CallsOf("isAppInstalled").size(), 2u);
    EXPECT_EQ(fake->CallsOf("isAppInstalled")[0].args[0], Value("com.x"));
    PlatformInterfaceAndroid p(fake);
    EXPECT_FALSE(p.IsSystemIOS());
    EXPECT_TRUE(p.IsSystemAndroid());
    EXPECT_EQ(p.GetOSName(), "Android");
    for (const char* method : {"openAppSettings", "launchReviewFLow"})
        fake->AnswerStatic(PlatformInterfaceAndroid::PLATFORM_CLASS, method, "()V", Value());
    p.OpenAppSettings();
    p.LaunchReviewFLow();
    EXPECT_EQ(fake->CallsOf("openAppSettings").size(), 1u);
    EXPECT_EQ(fake->CallsOf("launchReviewFLow").size(), 1u);
}

TEST_F(AndroidPlatformTest, WithoutTheAndroidClassesEveryOperationAnswersTheBaseAndLogs) {
    auto empty = std::make_shared<FakeBridge>();
    PlatformInterfaceAndroid p(empty);
    EXPECT_EQ(p.GetChannel(), 60);
    EXPECT_FALSE(p.GetLogFlag());
    EXPECT_EQ(p.GetLocale(), "zh_CN");
    EXPECT_EQ(p.GetDeeplinkUri(), "");
    p.Vibrate(2);
    EXPECT_FALSE(Logged(engine::LogType::Error).empty());
    PlatformInterfaceAndroid none(nullptr);
    EXPECT_EQ(none.GetCountry(), "CN");
    EXPECT_EQ(none.GetChannel(), 60);
}

TEST_F(AndroidPlatformTest, FirebaseForwardsEachOperationWithItsArguments) {
    for (auto [method, sig] : std::initializer_list<std::pair<const char*, const char*>>{
             {"setUserId", "(Ljava/lang/String;)V"},
             {"setUserProperty", "(Ljava/lang/String;Ljava/lang/String;)V"},
             {"logLevelUpEvent", "(J)V"},
             {"logAdEarnedEvent", "(DLjava/lang/String;D)V"},
             {"logEvent", "(Ljava/lang/String;Ljava/lang/String;)V"},
             {"crashlyticsLog", "(Ljava/lang/String;)V"},
             {"crashlyticsSetKeyValue", "(Ljava/lang/String;Ljava/lang/String;)V"},
             {"recordException", "(Ljava/lang/String;)V"}})
        fake->AnswerStatic(FirebaseManagerAndroid::FIREBASE_CLASS, method, sig, Value());
    FirebaseManagerAndroid f(fake);
    f.SetUserId("u1");
    f.SetUserProperty("vip", "3");
    f.LogLevelUpEvent(7);
    f.LogAdEarnedEvent(0.015, "net", 1.5);
    f.LogEvent("level_end", "{\"n\":1}");
    f.CrashlyticsLog("Loading asset Assets/\xF0\x9F\x98\x80");
    f.CrashlyticsSetKeyValue("k", "v");
    f.RecordException("boom");
    const auto calls = fake->Calls();
    ASSERT_EQ(calls.size(), 8u);
    using V = std::vector<Value>;
    EXPECT_EQ(calls[0].args, (V{"u1"}));
    EXPECT_EQ(calls[1].args, (V{"vip", "3"}));
    EXPECT_EQ(calls[2].args, (V{std::int64_t{7}}));  // the level as the 64-bit value 7
    EXPECT_EQ(calls[3].args, (V{0.015, "net", 1.5}));
    EXPECT_EQ(calls[4].args, (V{"level_end", "{\"n\":1}"}));
    EXPECT_EQ(calls[5].args, (V{"Loading asset Assets/\xF0\x9F\x98\x80"}));
    EXPECT_EQ(calls[6].args, (V{"k", "v"}));
    EXPECT_EQ(calls[7].args, (V{"boom"}));
    EXPECT_TRUE(Logged(engine::LogType::Error).empty());
}

TEST_F(AndroidPlatformTest, AFailingCrashReportLineIsLoggedOnceAndNeverLoopsThroughTheLog) {
    fake->OnStatic(FirebaseManagerAndroid::FIREBASE_CLASS, "crashlyticsLog", "(Ljava/lang/String;)V",
                   [](std::span<const Value>) -> Result<Value> { return FakeBridge::Throw("java.lang.Error", "down"); });
    FirebaseManagerAndroid f(fake);
    // A log forwarder that sends every error line to the crash report, as a game might install.
    engine::Log::SetSink([&](engine::LogType type, std::string_view line) {
        log_.emplace_back(type, std::string(line));
        if (type == engine::LogType::Error) f.CrashlyticsLog(std::string(line));
    });
    f.CrashlyticsLog("step 1");
    f.CrashlyticsLog("step 2");  // the next call is made again
    EXPECT_EQ(fake->CallsOf("crashlyticsLog").size(), 2u);
    EXPECT_EQ(Logged(engine::LogType::Error).size(), 2u);
}

// The scripts call the base classes' bindings; Instance is the installed Android object, so its
// answers are the Android ones without bindings of their own.
TEST_F(AndroidPlatformTest, ScriptsReachTheAndroidImplementationsThroughTheBaseBindings) {
    meta["tolvy.channel"] = "amazon";
    fake->AnswerStatic(PlatformInterfaceAndroid::PLATFORM_CLASS, "getCountry", "()Ljava/lang/String;", "BR");
    fake->AnswerStatic(FirebaseManagerAndroid::FIREBASE_CLASS, "logLevelUpEvent", "(J)V", Value());
    PlatformInterface::SetInstanceForTests(nullptr);
    SingletonRegistry::ResetAllForTests();
    InstallAndroidPlatform(fake);
    RegisterSdkBindings();
    lua::LuaEnv env;
    env.DoString("local p = Vantio.PlatformInterface.Instance\n"
                 "channel, country, android = p:GetChannel(), p:GetCountry(), p:IsSystemAndroid()\n"
                 "Vantio.FirebaseManager.Instance:LogLevelUpEvent(7)\n");
    EXPECT_EQ(env.GetGlobal<int>("channel"), 501);
    EXPECT_EQ(env.GetGlobal<std::string>("country"), "BR");
    EXPECT_TRUE(env.GetGlobal<bool>("android"));
    ASSERT_EQ(fake->CallsOf("logLevelUpEvent").size(), 1u);
    EXPECT_EQ(fake->CallsOf("logLevelUpEvent")[0].args[0], Value(std::int64_t{7}));
}

TEST_F(AndroidPlatformTest, InstallPutsTheAndroidImplementationsInPlace) {
    PlatformInterface::SetInstanceForTests(nullptr);
    SingletonRegistry::ResetAllForTests();
    InstallAndroidPlatform(fake);
    EXPECT_NE(dynamic_cast<PlatformInterfaceAndroid*>(&PlatformInterface::Instance()), nullptr);
    EXPECT_NE(dynamic_cast<FirebaseManagerAndroid*>(&FirebaseManager::Instance()), nullptr);
    EXPECT_TRUE(PlatformInterface::Instance().IsSystemAndroid());
}

}  // namespace
}  // namespace Vantio
