/*
 * Checks the scripted Java bridge that lets code calling Java be tested without a JVM. A test
 * first scripts answers by class, method and signature, then calls through the same CallStatic and
 * Call helpers used with the real bridge. The bridge checks arguments and answers against the
 * signature, and failures come back as error results that are also logged. Accepted calls are
 * recorded, and Invoke plays Java's part by calling a handler made with NewCallback.
 */
#include "platform/java/fake_bridge.h"

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace java {
namespace {

// A new bridge for each test, so scripts and recorded calls do not carry over.
class FakeBridgeTest : public testsupport::EngineTest {
protected:
    FakeBridge fake;
};

TEST_F(FakeBridgeTest, ScriptedAnswersThrowsAndUnknownMembersAllComeBackAsLoggedErrors) {
    // The class is named with dots here and with slashes below. Both spellings must lead to the
    // same class.
    fake.AnswerStatic("com.harbel.vantio.Platform", "getLocale", "()Ljava/lang/String;", "en_GB");
    fake.OnStatic("com/harbel/vantio/Platform", "getCountry", "()Ljava/lang/String;",
                  [](std::span<const Value>) -> Result<Value> { return FakeBridge::Throw("java.lang.SecurityException", "denied"); });
    auto cls = fake.FindClass("com/harbel/vantio/Platform");
    ASSERT_TRUE(cls);
    EXPECT_EQ(CallStatic<std::string>(fake, cls.value(), "getLocale", "()Ljava/lang/String;").value_or("?"), "en_GB");

    auto thrown = CallStatic<std::string>(fake, cls.value(), "getCountry", "()Ljava/lang/String;");
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().exceptionClass, "java.lang.SecurityException");
    // The operation is reported with slashes and the full signature, which keeps overloads apart
    // in the log.
    EXPECT_EQ(thrown.error().operation, "com/harbel/vantio/Platform.getCountry()Ljava/lang/String;");

    // The class is known but this method was never scripted; on the next line the class itself is
    // unknown.
    EXPECT_FALSE(CallStatic<std::string>(fake, cls.value(), "getMCC", "()Ljava/lang/String;"));
    EXPECT_FALSE(fake.FindClass("com/harbel/Missing"));
    // A wrong argument never reaches the script.
    fake.AnswerStatic("com/harbel/vantio/Platform", "vibrate", "(I)V", Null{});
    // The signature wants an int (I) and gets a 64-bit value, which is an error and not a silent
    // narrowing.
    EXPECT_FALSE(CallStatic(fake, cls.value(), "vibrate", "(I)V", std::int64_t{25}));
    EXPECT_TRUE(CallStatic(fake, cls.value(), "vibrate", "(I)V", 25));

    const auto errors = Logged(engine::LogType::Error);
    // One error per failed call and in call order: getCountry, getMCC, the missing class, then
    // vibrate.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[0].find("[Java] com/harbel/vantio/Platform.getCountry()Ljava/lang/String; threw "
                             "java.lang.SecurityException: denied"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[1].find("NoSuchMethodError"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("NoClassDefFoundError"), std::string::npos) << errors[2];
    EXPECT_NE(errors[3].find("argument 1: I expected, long given"), std::string::npos) << errors[3];
    // Only the call with the right argument type is recorded.
    ASSERT_EQ(fake.CallsOf("vibrate").size(), 1u);
    EXPECT_EQ(fake.CallsOf("vibrate")[0].args[0], Value(25));
}

TEST_F(FakeBridgeTest, ScriptedAnswerOfTheWrongTypeIsAnError) {
    fake.AnswerStatic("a/B", "count", "()J", 3);  // an int where the method returns long
    auto cls = fake.FindClass("a/B");
    ASSERT_TRUE(cls);
    EXPECT_FALSE(CallStatic<std::int64_t>(fake, cls.value(), "count", "()J"));
}

TEST_F(FakeBridgeTest, InstanceMethodsFieldsAndCallbacks) {
    // Each call makes a new Intent object, whose own methods are scripted separately under its
    // class name.
    fake.OnCall("android/app/Activity", "getIntent", "()Landroid/content/Intent;",
                [this](std::span<const Value>) -> Result<Value> { return Value(fake.NewObject("android/content/Intent")); });
    fake.AnswerStatic("android/content/Intent", "unused", "()V", Null{});
    fake.OnCall("android/content/Intent", "getDataString", "()Ljava/lang/String;",
                [](std::span<const Value>) -> Result<Value> { return Value(Null{}); });
    const Object activity = fake.NewObject("android/app/Activity");
    fake.SetStaticField("com/harbel/engine/Player", "currentActivity", "Landroid/app/Activity;", activity);
    auto player = fake.FindClass("com/harbel/engine/Player");
    ASSERT_TRUE(player);
    auto field = fake.GetStaticField(player.value(), "currentActivity", "Landroid/app/Activity;");
    ASSERT_TRUE(field);
    EXPECT_EQ(field.value().Get<Object>(), activity);
    auto intent = Call<Object>(fake, activity, "getIntent", "()Landroid/content/Intent;");
    ASSERT_TRUE(intent);
    // Asks for a Value and not a string, so that a Java null can be told from text.
    auto data = Call<Value>(fake, intent.value(), "getDataString", "()Ljava/lang/String;");
    ASSERT_TRUE(data);
    EXPECT_TRUE(data.value().IsNull());
    EXPECT_FALSE(Call(fake, Object(), "getIntent", "()Landroid/content/Intent;"));  // on null

    std::vector<std::string> seen;
    const std::string iface = "com/harbel/vantio/IOrvoInstallReferrer";
    // The handler writes to a local by reference, so it must not be invoked after this test
    // returns.
    auto callback = fake.NewCallback(std::span(&iface, 1), [&](std::string_view method, std::span<const Value> args) {
        seen.push_back(std::string(method) + ":" + Describe(args[0]));
        return Value(Null{});
    });
    ASSERT_TRUE(callback);
    // Runs the handler before returning, so the result can be checked at once.
    fake.Invoke(callback.value(), "onReceive", {7, "ref"});
    EXPECT_EQ(seen, std::vector<std::string>{"onReceive:int 7"});
}

}  // namespace
}  // namespace java
