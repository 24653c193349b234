// PlatformInterfaceAndroid and FirebaseManagerAndroid on the real JVM, over the stand-ins of the
// Android-side classes.
#include <gtest/gtest.h>

#include "java/shared_jvm.h"
#include "platform/engine/device.h"
#include "sdk/firebase_manager_android.h"
#include "sdk/platform_interface_android.h"
#include "support/engine_fixture.h"

namespace Vantio {
namespace {

// Tests the two Android classes directly on the bridge, without a boot. A test builds the object
// it needs, sets answers or throws on the Java side, and compares the return values with the
// recorded calls.
class AndroidStandInsTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        bridge = javatest::SharedBridge();
        ASSERT_NE(bridge, nullptr);
        javatest::ResetStandIns();
        // The two keys start without a value, so a test that depends on the channel or the log
        // flag has to set it itself.
        javatest::SetMetaData("tolvy.channel", nullptr);
        javatest::SetMetaData("tolvy.log.enable", nullptr);
        engine::Device::ResetForTests();
        engine::Device::SetApplicationIdentifier("com.harbel.tamo");
    }
    void TearDown() override {
        // The bridge outlives the fixture, so a throw or an answer left set here would reach the
        // next test.
        javatest::ResetStandIns();
        engine::Device::ResetForTests();
        EngineTest::TearDown();
    }
    std::shared_ptr<java::JniBridge> bridge;
};

TEST_F(AndroidStandInsTest, AnswersComeFromThePlatformClass) {
    PlatformInterfaceAndroid p(bridge);
    EXPECT_EQ(p.GetOSName(), "Android");
    EXPECT_EQ(p.GetOSVersion(), "Android 13");
    EXPECT_EQ(p.GetLocale(), "en_US");
    EXPECT_EQ(p.GetCountry(), "US");
    EXPECT_EQ(p.GetMCC(), "310");
    EXPECT_EQ(p.GetMNC(), "260");
    EXPECT_EQ(p.GetCurrentLanguage(), "en_US");
    EXPECT_EQ(p.GetAdvertisingIdentifier(), "38400000-8cf0-11bd-b23e-10b96e40000d");
    EXPECT_EQ(p.GetMacAddress(), "02:00:00:00:00:00");
    EXPECT_EQ(p.GetFcmToken(), "fcm-token-1");
    EXPECT_TRUE(p.HasNotch());
    EXPECT_TRUE(p.CanVibrate());
    EXPECT_TRUE(p.IsNotificationsEnabled());
    EXPECT_FALSE(p.IsAppInstalled("com.other.app"));
    // The cast to 64 bits comes before the shift: 64 << 30 is 68719476736 and does not fit a
    // 32-bit int. The value also shows that the size crosses from Java without being cut.
    EXPECT_EQ(p.GetMemoryUsed(), std::int64_t{512} << 20);
    EXPECT_EQ(p.GetTotalDiskSpaceInBytes(), std::int64_t{64} << 30);
    EXPECT_EQ(p.GetCpuTime(), 123456789);
    // The text holds a four-byte UTF-8 character. JNI's modified UTF-8 writes such a character as
    // two surrogates of three bytes each, so passing those bytes on unconverted would fail the
    // comparison.
    javatest::StandInAnswer("getLocale", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
    EXPECT_EQ(p.GetLocale(), "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
    // The arguments 2, 3 and 0 reach Java as 25, 35 and 15, so the translation happens on the
    // native side.
    p.Vibrate(2);
    p.Vibrate(3);
    p.Vibrate(0);
    p.OpenAppSettings();
    p.LaunchReviewFLow();
    const std::string calls = javatest::StandInCalls();
    // The calls are searched as one joined text, which also proves their order and that no other
    // call came between them.
    EXPECT_NE(calls.find("vibrate(25)\nvibrate(35)\nvibrate(15)\nopenAppSettings()\nlaunchReviewFLow()"),
              std::string::npos)
        << calls;
    EXPECT_NE(calls.find("isAppInstalled(com.other.app)"), std::string::npos);
    EXPECT_TRUE(Logged(engine::LogType::Error).empty());
}

TEST_F(AndroidStandInsTest, MetaDataRulesOnTheActivity) {
    javatest::SetMetaData("tolvy.channel", "amazon");
    javatest::SetMetaData("tolvy.log.enable", " TRUE ");
    PlatformInterfaceAndroid p(bridge);
    EXPECT_EQ(p.GetChannel(), 501);
    EXPECT_TRUE(p.GetLogFlag());
    // Case matters for the channel name: "amazon" gives 501, while "Amazon" is not recognised and
    // gives 60, the same value as when the lookup throws.
    javatest::SetMetaData("tolvy.channel", "Amazon");
    EXPECT_EQ(p.GetChannel(), 60);

    // Text that is no boolean turns the flag off and leaves an error that quotes the value.
    javatest::SetMetaData("tolvy.log.enable", "yes");
    PlatformInterfaceAndroid q(bridge);
    EXPECT_FALSE(q.GetLogFlag());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "tolvy.log.enable is not a boolean: \"yes\""));

    // With this application identifier the channel is 501 without any metadata. The reset also
    // empties the record of calls, so the search below sees only what GetChannel asked for.
    engine::Device::SetApplicationIdentifier("com.harbel.tamo.amazon");
    javatest::ResetStandIns();
    EXPECT_EQ(q.GetChannel(), 501);
    EXPECT_EQ(javatest::StandInCalls().find("getMetaValue"), std::string::npos) << "not asked";
}

TEST_F(AndroidStandInsTest, DeepLinkFromTheLaunchingIntent) {
    PlatformInterfaceAndroid p(bridge);
    // The same object is asked again after the intent changes, so an empty first answer must not
    // be kept.
    EXPECT_EQ(p.GetDeeplinkUri(), "");  // no data
    javatest::SetIntentData("tamo://gift?id=\xF0\x9F\x8E\x81");
    EXPECT_EQ(p.GetDeeplinkUri(), "tamo://gift?id=\xF0\x9F\x8E\x81");
    EXPECT_TRUE(Logged(engine::LogType::Error).empty());
}

TEST_F(AndroidStandInsTest, AThrowingStandInIsLoggedWithItsStackAndAnswersTheBase) {
    PlatformInterfaceAndroid p(bridge);
    javatest::StandInThrow("getCountry", "telephony gone");
    javatest::StandInThrow("getMetaValue", "package manager gone");
    // The three calls fail and give the base answers: country CN, channel 60, log flag off.
    EXPECT_EQ(p.GetCountry(), "CN");
    EXPECT_EQ(p.GetChannel(), 60);
    EXPECT_FALSE(p.GetLogFlag());
    // JNI forbids most calls while a Java exception is pending, so a correct answer here shows
    // that the earlier ones were cleared.
    EXPECT_EQ(p.GetMCC(), "310");  // the next call works
    const auto errors = Logged(engine::LogType::Error);
    // At least one error for each of the three failing calls. The assertion is fatal because
    // errors[0] is read next; it belongs to GetCountry, the first call made.
    ASSERT_GE(errors.size(), 3u);
    EXPECT_NE(errors[0].find("com/harbel/vantio/Platform.getCountry()Ljava/lang/String; threw "
                             "java.lang.IllegalStateException: telephony gone"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("at com.harbel.vantio.Platform.getCountry"), std::string::npos) << errors[0];
}

TEST_F(AndroidStandInsTest, FirebaseLinesReachTheAnalyticsClassIntact) {
    FirebaseManagerAndroid f(bridge);
    f.LogLevelUpEvent(7);
    f.CrashlyticsLog("Loading asset \xF0\x9F\x98\x80");
    // 0.5 and 2.25 have exact binary forms, so their text on the Java side is predictable.
    f.LogAdEarnedEvent(0.5, "net", 2.25);
    f.SetUserProperty("vip", "3");
    javatest::StandInThrow("recordException", "service down");
    f.RecordException("boom");
    f.LogEvent("e", "{}");
    EXPECT_EQ(javatest::StandInCalls(),
              "logLevelUpEvent(7)\ncrashlyticsLog(Loading asset \xF0\x9F\x98\x80)\nlogAdEarnedEvent(0.5, net, 2.25)\n"
              "setUserProperty(vip, 3)\nrecordException(boom)\nlogEvent(e, {})");
    // Exactly one error: the throw is logged once and the other calls log none.
    EXPECT_EQ(Logged(engine::LogType::Error).size(), 1u);
}

}  // namespace
}  // namespace Vantio
