// A scripted bridge for unit tests: the test says what each Java method answers (or throws), the
// fake checks every call against its descriptor exactly as the JNI back-end does, records it, and
// logs failures the same way. Callback objects it makes can be invoked as Java would invoke them.
//
// Unscripted classes, methods and fields fail like their JVM counterparts (NoClassDefFoundError,
// NoSuchMethodError, NoSuchFieldError), so a test sees what a missing Android class would do.
// Thread-safe; scripts run outside the fake's lock.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/java/bridge.h"

namespace java {

class FakeBridge : public Bridge {
public:
    // What a scripted method does with its arguments: a value, or an error (see Throw).
    using Script = std::function<Result<Value>(std::span<const Value> args)>;

    // An error as a Java method throwing `exceptionClass` with `message` raises it.
    static Error Throw(std::string exceptionClass, std::string message);

    // Scripts static method `cls.method` (slashes or dots in `cls`) with `signature`.
    void OnStatic(std::string_view cls, std::string_view method, std::string_view signature, Script script);
    // Shorthand: a static method that always answers `answer`.
    void AnswerStatic(std::string_view cls, std::string_view method, std::string_view signature, Value answer);
    // Scripts an instance method of objects of class `cls`.
    void OnCall(std::string_view cls, std::string_view method, std::string_view signature, Script script);
    void SetStaticField(std::string_view cls, std::string_view field, std::string_view type, Value value);
    // Makes `cls` findable even without scripted members.
    void AddClass(std::string_view cls);
    // A Java object of class `cls` for a test to hand around (an activity, an intent).
    Object NewObject(std::string_view cls);

    // Calls a callback object's handler as Java would (on the caller's thread); Null when `callback`
    // is no callback of this fake.
    Value Invoke(const Object& callback, std::string_view method, std::vector<Value> args);

    struct CallRecord {
        std::string cls, method, signature;
        std::vector<Value> args;
    };
    std::vector<CallRecord> Calls() const;
    // Recorded calls of one method, in order.
    std::vector<CallRecord> CallsOf(std::string_view method) const;
    void ClearCalls();

    Result<Class> FindClass(std::string_view name) override;
    Result<Value> CallStatic(const Class& cls, std::string_view method, std::string_view signature,
                             std::span<const Value> args) override;
    Result<Value> Call(const Object& target, std::string_view method, std::string_view signature,
                       std::span<const Value> args) override;
    Result<Object> New(const Class& cls, std::string_view signature, std::span<const Value> args) override;
    Result<Value> GetStaticField(const Class& cls, std::string_view field, std::string_view type) override;
    Result<Object> NewCallback(std::span<const std::string> interfaces, CallbackHandler handler) override;

private:
    using Key = std::tuple<std::string, std::string, std::string>;  // class, member, descriptor
    Result<Value> Run(const std::string& cls, std::string_view method, std::string_view signature,
                      std::span<const Value> args, bool isStatic);

    mutable std::mutex mutex_;
    std::map<Key, Script> statics_, methods_;
    std::map<Key, Value> fields_;
    std::vector<std::string> classes_;
    std::vector<CallRecord> calls_;
};

}  // namespace java
