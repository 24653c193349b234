#include "java/shared_jvm.h"

#include <gtest/gtest.h>

namespace javatest {
namespace {

java::Class Find(const char* name) {
    auto cls = SharedBridge()->FindClass(name);
    EXPECT_TRUE(cls.ok()) << name;
    return cls.ok() ? cls.value() : java::Class{};
}

java::Object Activity() {
    auto& bridge = *SharedBridge();
    auto activity = bridge.GetStaticField(Find("com/harbel/engine/Player"), "currentActivity", "Landroid/app/Activity;");
    EXPECT_TRUE(activity.ok());
    // The value's kind is checked before Get, so a field that holds something else gives an empty
    // object.
    return activity.ok() && activity.value().Is<java::Object>() ? activity.value().Get<java::Object>() : java::Object();
}

}  // namespace

std::shared_ptr<java::JniBridge> SharedBridge() {
    // The initializer runs once per process, so a failed start is remembered as null: later calls
    // do not try again, they fail the expectation below once more. Concurrent first calls wait for
    // the one start.
    static const std::shared_ptr<java::JniBridge> bridge = []() -> std::shared_ptr<java::JniBridge> {
        auto vm = java::StartEmbeddedJvm({{HARBEL_JAVA_BRIDGE_JAR, HARBEL_JAVA_STANDINS_JAR}, {}});
        if (!vm) return nullptr;
        auto attached = java::JniBridge::Attach(vm.value());
        return attached ? attached.value() : nullptr;
    }();
    EXPECT_NE(bridge, nullptr) << "the JVM did not start";
    return bridge;
}

void ResetStandIns() {
    EXPECT_TRUE(java::CallStatic(*SharedBridge(), Find("com/harbel/standin/Script"), "reset", "()V"));
    // The data string sits on the activity's intent, which is reached by another path than Script,
    // so it is cleared by a call of its own.
    SetIntentData(nullptr);
}

std::string StandInCalls() {
    auto calls = java::CallStatic<std::string>(*SharedBridge(), Find("com/harbel/standin/Script"), "calls",
                                               "()Ljava/lang/String;");
    return calls.value_or("");
}

void StandInAnswer(const std::string& method, const std::string& value) {
    EXPECT_TRUE(java::CallStatic(*SharedBridge(), Find("com/harbel/standin/Script"), "answer",
                                 "(Ljava/lang/String;Ljava/lang/String;)V", method, value));
}

void StandInThrow(const std::string& method, const std::string& message) {
    EXPECT_TRUE(java::CallStatic(*SharedBridge(), Find("com/harbel/standin/Script"), "throwOn",
                                 "(Ljava/lang/String;Ljava/lang/String;)V", method, message));
}

void SetMetaData(const std::string& key, const char* value) {
    EXPECT_TRUE(java::Call(*SharedBridge(), Activity(), "setMetaData", "(Ljava/lang/String;Ljava/lang/String;)V", key,
                           value));
}

void SetIntentData(const char* data) {
    auto intent = java::Call<java::Object>(*SharedBridge(), Activity(), "getIntent", "()Landroid/content/Intent;");
    // Leaves this function at once, as there is no intent to set the data on; the calling test
    // itself goes on.
    ASSERT_TRUE(intent.ok());
    EXPECT_TRUE(java::Call(*SharedBridge(), intent.value(), "setDataString", "(Ljava/lang/String;)V", data));
}

void CollectGarbage() {
    EXPECT_TRUE(java::CallStatic(*SharedBridge(), Find("com/harbel/standin/Callers"), "collect", "()V"));
}

}  // namespace javatest
