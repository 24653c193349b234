/*
 * Turns a bridge's untyped Result<Value> into the C++ type a caller asked for, and gives failed
 * operations one log format. The As specialisations pass an incoming error on without logging it
 * again, because the back-end did so where the failure happened; a mismatch found here goes
 * through LogFailure.
 */
#include "platform/java/bridge.h"

#include "platform/engine/log.h"

namespace java {

std::string Error::Summary() const {
    if (IsJavaException()) return operation + " threw " + exceptionClass + (message.empty() ? "" : ": " + message);
    return operation + " failed: " + message;
}

Error LogFailure(Error error) {
    std::string line = "[Java] " + error.Summary();
    if (!error.stackTrace.empty()) line += "\n" + error.stackTrace;
    engine::Log::Error(line);
    return error;
}

std::string OperationName(std::string_view cls, std::string_view method, std::string_view signature) {
    std::string name(cls);
    name += '.';
    name += method;
    name += signature;
    return name;
}

namespace {

template <class T>
Result<T> Expect(Result<Value> result, const char* expected) {
    if (!result) return result.error();
    const Value& v = result.value();
    if (v.Is<T>()) return v.Get<T>();
    // Only the value arrives here, not the call that made it, so the operation is the plain word
    // "result".
    return LogFailure({"result", "", std::string(expected) + " expected, " + KindName(v) + " returned", ""});
}

}  // namespace

template <>
Result<Null> As<Null>(Result<Value> result) {
    // Whatever value came back is dropped, so the default R = Null also fits a method whose result
    // the caller does not need.
    if (!result) return result.error();
    return Null{};
}
template <>
Result<bool> As<bool>(Result<Value> result) { return Expect<bool>(std::move(result), "boolean"); }
template <>
Result<std::int32_t> As<std::int32_t>(Result<Value> result) { return Expect<std::int32_t>(std::move(result), "int"); }
template <>
Result<std::int64_t> As<std::int64_t>(Result<Value> result) { return Expect<std::int64_t>(std::move(result), "long"); }
template <>
Result<double> As<double>(Result<Value> result) { return Expect<double>(std::move(result), "double"); }
template <>
Result<std::string> As<std::string>(Result<Value> result) {
    // Null has to be caught before Expect, which would log it as a mismatch.
    if (result && result.value().IsNull()) return std::string();
    return Expect<std::string>(std::move(result), "string");
}
template <>
Result<Object> As<Object>(Result<Value> result) {
    if (result && result.value().IsNull()) return Object();
    return Expect<Object>(std::move(result), "object");
}
template <>
Result<Value> As<Value>(Result<Value> result) { return result; }

}  // namespace java
