// The bridge on the real JVM: what crosses it, Java exceptions, and callback objects' lifetime.
#include "platform/java/jni/jni_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <random>
#include <thread>

#include "java/shared_jvm.h"
#include "support/engine_fixture.h"
#include "util/utf.h"

namespace java {
namespace {

// Runs against one JVM shared by the tests, so whatever a test leaves in Java's static state is
// still there for the next one.
class JniBridgeTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        // The base set-up comes first. A failed ASSERT in SetUp makes GoogleTest skip the test
        // body, so tests may use the bridge and the class without checking them again.
        EngineTest::SetUp();
        bridge = javatest::SharedBridge();
        ASSERT_NE(bridge, nullptr);
        auto cls = bridge->FindClass("com.harbel.standin.Types");
        ASSERT_TRUE(cls);
        types = cls.value();
    }

    std::shared_ptr<JniBridge> bridge;
    Class types;
};

TEST_F(JniBridgeTest, ScalarsRoundTripAtTheirLimits) {
    // The fallback 7 is not among the tested values, so a failed call cannot pass for a correct
    // echo.
    for (std::int32_t v : {0, -1, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()})
        EXPECT_EQ(CallStatic<std::int32_t>(*bridge, types, "echoInt", "(I)I", v).value_or(7), v);
    // Besides the limits, 2 to the power 40 would lose its only set bit if the value went through
    // 32 bits.
    for (std::int64_t v : {std::int64_t{0}, std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max(), std::int64_t{1} << 40})
        EXPECT_EQ(CallStatic<std::int64_t>(*bridge, types, "echoLong", "(J)J", v).value_or(7), v);
    // Compared exactly: 1e300 and the smallest denormal would not survive a trip through float.
    for (double v : {0.0, -0.5, 1e300, std::numeric_limits<double>::denorm_min()})
        EXPECT_EQ(CallStatic<double>(*bridge, types, "echoDouble", "(D)D", v).value_or(7), v);
    // The fallback is the opposite of the expected value, since a bool leaves no neutral third
    // choice.
    for (bool v : {true, false}) EXPECT_EQ(CallStatic<bool>(*bridge, types, "echoBoolean", "(Z)Z", v).value_or(!v), v);
    // Mixes 32-bit and 64-bit arguments in one call, so a value packed at the wrong width would
    // disturb the ones after it. The long is 2 to the power 33, or 8589934592.
    EXPECT_EQ(CallStatic<std::string>(*bridge, types, "mix", "(ZIJDLjava/lang/String;)Ljava/lang/String;", true, -3,
                                      std::int64_t{1} << 33, 2.5, "s")
                  .value_or(""),
              "true -3 8589934592 2.5 s");
    auto counter = bridge->GetStaticField(types, "counter", "I");
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter.value(), Value(41));
}

// Text with an embedded NUL is built with an explicit length, because a plain literal would stop
// at the NUL. Some literals are split in two so that a hex escape does not swallow the letter
// after it: \x80 followed by a would read as one longer escape.
TEST_F(JniBridgeTest, StringsCrossAsUtf16WithNullKept) {
    // Beyond the BMP (a surrogate pair in Java), CJK, accents, an embedded NUL and the empty text.
    const std::string texts[] = {"\xF0\x9F\x98\x80", "h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C", std::string("a\0b", 3),
                                 "", "\xF0\x90\x8D\x88 gothic"};
    for (const std::string& text : texts) {
        // Read back as a Value, so an empty string and a null remain different results.
        auto echoed = CallStatic<Value>(*bridge, types, "echoString", "(Ljava/lang/String;)Ljava/lang/String;", text);
        ASSERT_TRUE(echoed);
        EXPECT_EQ(echoed.value(), Value(text));
    }
    // Java sees the real UTF-16 units (modified UTF-8 would give six bytes and no pair).
    EXPECT_EQ(CallStatic<std::string>(*bridge, types, "units", "(Ljava/lang/String;)Ljava/lang/String;",
                                      "\xF0\x9F\x98\x80" "a").value_or(""),
              "d83d de00 0061");
    // The trailing NUL must reach Java as a unit of its own, so the length has to travel with the
    // text.
    EXPECT_EQ(CallStatic<std::string>(*bridge, types, "units", "(Ljava/lang/String;)Ljava/lang/String;",
                                      std::string("x\0", 2)).value_or(""),
              "0078 0000");
    auto greeting = bridge->GetStaticField(types, "GREETING", "Ljava/lang/String;");
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting.value(), Value("h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80"));
    // Null stays null both ways.
    EXPECT_TRUE(CallStatic<bool>(*bridge, types, "isNull", "(Ljava/lang/String;)Z", Null{}).value_or(false));
    auto null = CallStatic<Value>(*bridge, types, "echoString", "(Ljava/lang/String;)Ljava/lang/String;", Null{});
    ASSERT_TRUE(null);
    EXPECT_TRUE(null.value().IsNull());
    // Ill-formed text either way becomes U+FFFD: a lone surrogate from Java, bad UTF-8 from here.
    EXPECT_EQ(CallStatic<std::string>(*bridge, types, "fromUnits", "([I)Ljava/lang/String;", IntArray{0xD800, 0x41})
                  .value_or(""),
              "\xEF\xBF\xBD" "A");
    // Neither byte can stand in valid UTF-8: C0 never starts a character and AF is a continuation
    // byte without a start. Each becomes its own U+FFFD, and the z after them is kept.
    EXPECT_EQ(CallStatic<std::string>(*bridge, types, "units", "(Ljava/lang/String;)Ljava/lang/String;", "\xC0\xAFz")
                  .value_or(""),
              "fffd fffd 007a");
}

TEST_F(JniBridgeTest, RandomWellFormedTextRoundTripsExactly) {
    // A fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(23);
    // The first distribution picks the range: one in four characters is ASCII, two in four come
    // from the rest of the BMP, and one in four needs a surrogate pair.
    std::uniform_int_distribution<std::uint32_t> plane(0, 3), low(0x20, 0x7F), bmp(0x80, 0xFFFF), astral(0x10000, 0x10FFFF);
    for (int n = 0; n < 300; ++n) {
        std::string text;
        // Lengths run from 0 to 39 characters, so empty text is covered too.
        for (int i = static_cast<int>(random() % 40); i > 0; --i) {
            std::uint32_t cp = 0;
            switch (plane(random)) {
            case 0: cp = low(random); break;
            case 1:
            case 2:
                // Draws again while the value falls in the surrogate range D800 to DFFF, which
                // well-formed UTF-8 cannot hold.
                do cp = bmp(random);
                while (cp >= 0xD800 && cp <= 0xDFFF);
                break;
            default: cp = astral(random); break;
            }
            utf::AppendUtf8(text, cp);  // the framework's encoder, not the bridge's
        }
        // Stops at the first mismatch, and the fallback text makes a failed call visible as such
        // in the message.
        ASSERT_EQ(CallStatic<std::string>(*bridge, types, "echoString", "(Ljava/lang/String;)Ljava/lang/String;", text)
                      .value_or("<failed>"),
                  text);
    }
}

TEST_F(JniBridgeTest, ArraysAndObjectsRoundTrip) {
    // Sends one value through a Java method that returns it and compares the two. The value is
    // read only when the call succeeded, so a failure is reported under the method's name and the
    // remaining kinds are still tried.
    auto echo = [&](const char* method, const char* sig, Value v) {
        auto r = bridge->CallStatic(types, method, sig, std::span(&v, 1));
        EXPECT_TRUE(r) << method;
        if (r) {
            EXPECT_EQ(r.value(), v) << method;
        }
    };
    echo("echoInts", "([I)[I", IntArray{1, -2, std::numeric_limits<std::int32_t>::max()});
    echo("echoLongs", "([J)[J", LongArray{std::numeric_limits<std::int64_t>::min(), 5});
    echo("echoDoubles", "([D)[D", DoubleArray{0.25, -1e-9});
    echo("echoBooleans", "([Z)[Z", BooleanArray{true, false, true});
    echo("echoBytes", "([B)[B", ByteArray{-128, 0, 127});
    echo("echoStrings", "([Ljava/lang/String;)[Ljava/lang/String;",
         StringArray{"a", "\xF0\x9F\x98\x80", "", "\xE4\xB8\x96"});
    // An empty array must come back as an empty array and not as null.
    echo("echoInts", "([I)[I", IntArray{});
    // An echo could pass without Java ever looking at the elements, so here Java adds them up.
    EXPECT_EQ(CallStatic<std::int32_t>(*bridge, types, "sumInts", "([I)I", IntArray{1, 2, 3}).value_or(0), 6);

    // An object handed back is the same Java object.
    auto activityClass = bridge->FindClass("android/app/Activity");
    ASSERT_TRUE(activityClass);
    auto activity = New(*bridge, activityClass.value(), "()V");
    ASSERT_TRUE(activity);
    auto back = CallStatic<Object>(*bridge, types, "echoObject", "(Ljava/lang/Object;)Ljava/lang/Object;",
                                   activity.value());
    ASSERT_TRUE(back);
    // Java compares the two, because in JNI different references may name the same object and
    // comparing handles here would prove little.
    EXPECT_TRUE(CallStatic<bool>(*bridge, types, "same", "(Ljava/lang/Object;Ljava/lang/Object;)Z", activity.value(),
                                 back.value()).value_or(false));
}

TEST_F(JniBridgeTest, AJavaThrowIsLoggedWithItsStackAndTheNextCallWorks) {
    // The text passed in becomes the exception's message, which ties the error below to this very
    // call.
    auto thrown = CallStatic<std::string>(*bridge, types, "fail", "(Ljava/lang/String;)Ljava/lang/String;", "boom");
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().exceptionClass, "java.lang.IllegalStateException");
    EXPECT_EQ(thrown.error().message, "boom");
    EXPECT_NE(thrown.error().stackTrace.find("at com.harbel.standin.Types.fail"), std::string::npos);
    const auto errors = Logged(engine::LogType::Error);
    // The throw is logged once. The count matters again at the end of the test, where the errors
    // are totalled.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("[Java] com/harbel/standin/Types.fail(Ljava/lang/String;)Ljava/lang/String; threw "
                             "java.lang.IllegalStateException: boom"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("at com.harbel.standin.Types.fail"), std::string::npos);
    // Nothing is left pending: the next calls, of every kind, work.
    EXPECT_EQ(CallStatic<std::int32_t>(*bridge, types, "echoInt", "(I)I", 5).value_or(0), 5);
    EXPECT_TRUE(bridge->FindClass("com/harbel/vantio/Platform"));

    // The JVM's own faults come back the same way: missing class, method, field; wrong argument.
    EXPECT_EQ(bridge->FindClass("com/harbel/Nowhere").error().exceptionClass, "java.lang.ClassNotFoundException");
    EXPECT_EQ(CallStatic(*bridge, types, "nothing", "()V").error().exceptionClass, "java.lang.NoSuchMethodError");
    EXPECT_EQ(bridge->GetStaticField(types, "nothing", "I").error().exceptionClass, "java.lang.NoSuchFieldError");
    // The literal 5 is an int and the signature asks for a long. The mismatch is refused instead
    // of being widened.
    EXPECT_FALSE(CallStatic<std::int64_t>(*bridge, types, "echoLong", "(J)J", 5));  // int for long
    // A call on a null object comes back as an error result and does not bring down the process.
    EXPECT_FALSE(Call(*bridge, Object(), "toString", "()Ljava/lang/String;"));
    // An instance call is named after the object's class.
    auto activityClass = bridge->FindClass("android/app/Activity");
    ASSERT_TRUE(activityClass);
    auto activity = New(*bridge, activityClass.value(), "()V");
    ASSERT_TRUE(activity);
    // The caller passes only an object, so the class name in the operation has to be found from
    // the object itself.
    EXPECT_EQ(Call(*bridge, activity.value(), "nothing", "()V").error().operation, "android/app/Activity.nothing()V");
    // A constructor that throws.
    auto integer = bridge->FindClass("java/lang/Integer");
    // Integer's constructor from a string throws on text that is not a number, which shows that
    // New reports exceptions as the other calls do.
    ASSERT_TRUE(integer);
    EXPECT_EQ(New(*bridge, integer.value(), "(Ljava/lang/String;)V", "x").error().exceptionClass,
              "java.lang.NumberFormatException");
    // One from fail and seven since: the missing class, method and field, the int for a long, the
    // null object, the missing instance method, and the constructor.
    EXPECT_EQ(Logged(engine::LogType::Error).size(), 8u);
    EXPECT_EQ(CallStatic<std::int32_t>(*bridge, types, "echoInt", "(I)I", 6).value_or(0), 6);
}

// Waits (real time) until no callback handler beyond `expected` is alive; the JVM's cleaner runs
// on its own thread after a collection.
bool LiveCallbacksDropTo(std::size_t expected) {
    // At most 100 rounds with a 10 ms pause each. Collection is requested again every round, as
    // freeing a handler takes both a collection and the cleaner's later run.
    for (int i = 0; i < 100 && JniBridge::LiveCallbackCount() > expected; ++i) {
        javatest::CollectGarbage();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Tests for equality, so a count that falls below the expected one is a failure as well.
    return JniBridge::LiveCallbackCount() == expected;
}

TEST_F(JniBridgeTest, ACallbackHeldOnlyByJavaSurvivesCollectionsAndIsFreedAfterJavaDropsIt) {
    // Other tests in the same process may have left callbacks alive, so the count is compared with
    // this starting value and not with zero.
    const std::size_t before = JniBridge::LiveCallbackCount();
    auto callers = bridge->FindClass("com/harbel/standin/Callers");
    ASSERT_TRUE(callers);
    // Held by shared pointer and captured by copy, so the handler still has a valid list if it
    // outlives this function, for example after a failed ASSERT.
    auto calls = std::make_shared<std::vector<std::string>>();
    {
        const std::string iface = "com.harbel.vantio.IOrvoInstallReferrer";
        // The handle lives only inside these braces. Without the inner scope it would keep the
        // handler alive, and the test would say nothing about Java's own reference.
        auto callback = bridge->NewCallback(std::span(&iface, 1), [calls](std::string_view method, std::span<const Value> a) {
            calls->push_back(std::string(method) + " " + Describe(a[0]) + " " + Describe(a[1]));
            return Value();
        });
        ASSERT_TRUE(callback);
        ASSERT_TRUE(CallStatic(*bridge, callers.value(), "keep", "(Ljava/lang/Object;)V", callback.value()));
    }  // the client's reference is gone: only Java's remains
    // Collects while Java still holds the callback; a handler tied too weakly to its Java object
    // would be lost here, before callKept uses it.
    javatest::CollectGarbage();
    EXPECT_EQ(JniBridge::LiveCallbackCount(), before + 1);
    ASSERT_TRUE(CallStatic(*bridge, callers.value(), "callKept", "(ILjava/lang/String;)V", 3, "\xF0\x9F\x98\x80"));
    EXPECT_EQ(*calls, std::vector<std::string>{"onReceive int 3 string \"\xF0\x9F\x98\x80\""});

    // Dropping Java's reference is not enough by itself: the handler goes only after a collection
    // and the cleaner's run, hence the wait.
    ASSERT_TRUE(CallStatic(*bridge, callers.value(), "keep", "(Ljava/lang/Object;)V", Null{}));
    EXPECT_TRUE(LiveCallbacksDropTo(before)) << JniBridge::LiveCallbackCount();
}

TEST_F(JniBridgeTest, AStandInAnswersThroughItsCallbackInterfaceOnItsOwnThread) {
    auto activityField = bridge->FindClass("com/harbel/engine/Player");
    ASSERT_TRUE(activityField);
    auto activity = bridge->GetStaticField(activityField.value(), "currentActivity", "Landroid/app/Activity;");
    ASSERT_TRUE(activity);
    std::vector<std::string> got;
    std::thread::id thread;
    const std::string iface = "com/harbel/vantio/IOrvoGoogleSignIn";
    // The handler fills locals by reference on another thread. The checks follow login without any
    // wait, so they depend on the answer having arrived before login returns.
    auto callback = bridge->NewCallback(std::span(&iface, 1), [&](std::string_view method, std::span<const Value> a) {
        thread = std::this_thread::get_id();
        got.emplace_back(method);
        // The method name and then each argument go into one flat list, so the comparison below
        // covers the order, types and values together.
        for (const Value& v : a) got.push_back(Describe(v));
        return Value();
    });
    ASSERT_TRUE(callback);
    auto client = bridge->FindClass("com/harbel/vantio/GoogleLoginClient");
    ASSERT_TRUE(client);
    auto login = New(*bridge, client.value(), "(Landroid/app/Activity;Lcom/harbel/vantio/IOrvoGoogleSignIn;)V",
                     activity.value(), callback.value());
    ASSERT_TRUE(login);
    ASSERT_TRUE(Call(*bridge, login.value(), "login", "()V"));
    EXPECT_EQ(got, (std::vector<std::string>{"OnSignInCallback", "boolean true", "string \"g-1001\"",
                                             "string \"Test Player\"", "string \"player@example.com\"",
                                             "string \"\""}));
    // Shows that the handler was entered on a thread other than the test's, so handlers must not
    // assume they run on the caller's thread.
    EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(JniBridgeTest, AHandlerThatThrowsIsLoggedAndJavaGetsTheDefault) {
    const std::string iface = "com/harbel/vantio/IOrvoInstallReferrer";
    // The return type is written out because the body only throws; it would otherwise be deduced
    // as void.
    auto callback = bridge->NewCallback(std::span(&iface, 1), [](std::string_view, std::span<const Value>) -> Value {
        throw std::runtime_error("handler broke");
    });
    ASSERT_TRUE(callback);
    auto callers = bridge->FindClass("com/harbel/standin/Callers");
    ASSERT_TRUE(callers);
    ASSERT_TRUE(CallStatic(*bridge, callers.value(), "keep", "(Ljava/lang/Object;)V", callback.value()));
    // The call succeeds for Java although the handler threw: the C++ exception is caught at the
    // border and must not unwind through JVM frames.
    EXPECT_TRUE(CallStatic(*bridge, callers.value(), "callKept", "(ILjava/lang/String;)V", 1, "x"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "handler threw: handler broke"));
    // Lets go of the handler, since the JVM is shared and would carry it into later tests.
    ASSERT_TRUE(CallStatic(*bridge, callers.value(), "keep", "(Ljava/lang/Object;)V", Null{}));
}

// A handler that calls back into Java on the Java thread, where the call throws: the exception is
// taken there, so the Java caller of the callback continues as if nothing happened.
TEST_F(JniBridgeTest, AThrowInsideACallbackIsTakenThereAndTheJavaCallerGoesOn) {
    std::string seen;
    const std::string iface = "com/harbel/vantio/IOrvoInstallReferrer";
    auto callback = bridge->NewCallback(std::span(&iface, 1), [&](std::string_view, std::span<const Value> a) {
        // Passes the second argument on as the exception's message, so the text seen at the end
        // has travelled from Java to the handler, into Java again and back.
        auto thrown = CallStatic<std::string>(*bridge, types, "fail", "(Ljava/lang/String;)Ljava/lang/String;",
                                              a[1].Get<std::string>());
        seen = thrown ? "no throw" : thrown.error().message;
        // A second call from within the same callback works only if the first exception has been
        // cleared on this thread.
        seen += " / " + CallStatic<std::string>(*bridge, types, "echoString", "(Ljava/lang/String;)Ljava/lang/String;",
                                                "after").value_or("?");
        return Value();
    });
    ASSERT_TRUE(callback);
    auto client = bridge->FindClass("com/harbel/vantio/HBInstallReferrerClient");
    auto player = bridge->FindClass("com/harbel/engine/Player");
    ASSERT_TRUE(client && player);
    auto activity = bridge->GetStaticField(player.value(), "currentActivity", "Landroid/app/Activity;");
    ASSERT_TRUE(activity);
    // The record of calls is kept across tests in the shared JVM, so it is cleared before the one
    // call that is checked below.
    javatest::ResetStandIns();
    auto referrer = New(*bridge, client.value(), "(Landroid/app/Activity;Lcom/harbel/vantio/IOrvoInstallReferrer;)V",
                        activity.value(), callback.value());
    ASSERT_TRUE(referrer);
    EXPECT_TRUE(Call(*bridge, referrer.value(), "start", "()V"));  // answers on a Java thread of its own
    EXPECT_EQ(seen, "utm_source=google-play&utm_medium=organic / after");
    // Just the inner throw is logged. A second error would mean that the exception had also
    // reached the Java caller.
    EXPECT_EQ(Logged(engine::LogType::Error).size(), 1u);
    EXPECT_EQ(javatest::StandInCalls(), "start()");
}

TEST_F(JniBridgeTest, OneJvmPerProcess) {
    // The jar path does not exist, yet the start succeeds, because a process can hold only one JVM
    // and the running one is handed back with its class path unchanged.
    auto again = StartEmbeddedJvm({{"/nonexistent.jar"}, {}});
    ASSERT_TRUE(again);
    auto second = JniBridge::Attach(again.value());
    ASSERT_TRUE(second);
    // The class was found through the first bridge and is used through the second, so class
    // references are not bound to the bridge that made them.
    EXPECT_EQ(CallStatic<std::int32_t>(*second.value(), types, "echoInt", "(I)I", 9).value_or(0), 9);
}

}  // namespace
}  // namespace java
