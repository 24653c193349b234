// The Java bridge: how the client reaches Java classes (static and instance methods, constructors,
// static fields) and hands Java callback objects that implement Java interfaces.
//
// Every operation names its JNI descriptor, checks its arguments against it and returns a Result:
// nothing throws. A Java exception is cleared and logged ("[Java] ...", with its stack trace) at
// the call where it happened and comes back as the Result's error; a bridge fault (unknown class
// or method, wrong argument) is logged the same way. Callers decide what the failure means.
//
// Back-ends: FakeBridge (scripted, for unit tests) and JniBridge (a real JVM, platform/java/jni).
// Both are thread-safe: any thread may call, and callbacks arrive on whatever Java thread calls
// them, so a callback handler must be thread-safe itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/java/result.h"
#include "platform/java/value.h"

namespace java {

// Receives the calls Java makes on a callback object: the method's name and its arguments (boxed
// numbers unboxed: Integer -> int, Long -> long, ...). Returns the method's result (Null for void).
// Runs on the calling Java thread; an exception it throws is logged and Java receives null.
using CallbackHandler = std::function<Value(std::string_view method, std::span<const Value> args)>;

class Bridge {
public:
    virtual ~Bridge() = default;

    // `name` in binary form with slashes or dots: "com/harbel/vantio/Platform".
    virtual Result<Class> FindClass(std::string_view name) = 0;
    virtual Result<Value> CallStatic(const Class& cls, std::string_view method, std::string_view signature,
                                     std::span<const Value> args) = 0;
    virtual Result<Value> Call(const Object& target, std::string_view method, std::string_view signature,
                               std::span<const Value> args) = 0;
    // `signature` is the constructor's descriptor, result V: "(Landroid/app/Activity;)V".
    virtual Result<Object> New(const Class& cls, std::string_view signature, std::span<const Value> args) = 0;
    virtual Result<Value> GetStaticField(const Class& cls, std::string_view field, std::string_view type) = 0;
    // An object implementing the named interfaces ("com/harbel/vantio/IOrvoInstallReferrer"), whose
    // calls reach `handler`. The handler lives as long as either side holds the object.
    virtual Result<Object> NewCallback(std::span<const std::string> interfaces, CallbackHandler handler) = 0;
};

// Logs a failed operation with the bridge's tag (stack trace included) and returns it.
Error LogFailure(Error error);
// "cls.method" + signature, as errors and logs name an operation.
std::string OperationName(std::string_view cls, std::string_view method, std::string_view signature);

// Typed front ends. R is the C++ type of the method's result: Null (void), bool, std::int32_t,
// std::int64_t, double, std::string (a null string reads as ""), Object or Value; a result of
// another kind is an error (logged).
template <class R>
Result<R> As(Result<Value> result);

template <class R = Null, class... A>
auto CallStatic(Bridge& bridge, const Class& cls, std::string_view method, std::string_view signature, A&&... args) {
    const std::array<Value, sizeof...(A)> argv{Value(std::forward<A>(args))...};
    return As<R>(bridge.CallStatic(cls, method, signature, argv));
}

template <class R = Null, class... A>
auto Call(Bridge& bridge, const Object& target, std::string_view method, std::string_view signature, A&&... args) {
    const std::array<Value, sizeof...(A)> argv{Value(std::forward<A>(args))...};
    return As<R>(bridge.Call(target, method, signature, argv));
}

template <class... A>
Result<Object> New(Bridge& bridge, const Class& cls, std::string_view signature, A&&... args) {
    const std::array<Value, sizeof...(A)> argv{Value(std::forward<A>(args))...};
    return bridge.New(cls, signature, argv);
}

// void results: Result<Null> so that callers can still tell success from failure.
template <>
Result<Null> As<Null>(Result<Value> result);
template <>
Result<bool> As<bool>(Result<Value> result);
template <>
Result<std::int32_t> As<std::int32_t>(Result<Value> result);
template <>
Result<std::int64_t> As<std::int64_t>(Result<Value> result);
template <>
Result<double> As<double>(Result<Value> result);
template <>
Result<std::string> As<std::string>(Result<Value> result);
template <>
Result<Object> As<Object>(Result<Value> result);
template <>
Result<Value> As<Value>(Result<Value> result);

}  // namespace java
