/*
 * Answers Java calls from tables that a test fills, keyed by class, member and descriptor.
 * CallStatic, Call and scripted constructors go through Run, which checks the arguments, records
 * the call, looks up the script and checks its answer; calls on callback objects go to their
 * handler instead. One mutex guards the tables and the call record, and it is released before a
 * script or handler runs.
 */
#include "platform/java/fake_bridge.h"

#include <algorithm>

#include "platform/java/signature.h"

namespace java {
namespace {

// A plain object of the fake: its class decides which scripted methods it has.
struct FakeObject : Object::Impl {
    explicit FakeObject(std::string c) : cls(std::move(c)) {}
    std::string cls;
};

// Derives from FakeObject so that Call can read any target's class name first and only then ask
// whether it is a callback.
struct FakeCallback : FakeObject {
    FakeCallback(std::string c, CallbackHandler h) : FakeObject(std::move(c)), handler(std::move(h)) {}
    CallbackHandler handler;
};

}  // namespace

Error FakeBridge::Throw(std::string exceptionClass, std::string message) {
    // The operation stays empty because the script does not know which call it answers; Run fills
    // it in.
    return Error{"", std::move(exceptionClass), std::move(message), ""};
}

void FakeBridge::OnStatic(std::string_view cls, std::string_view method, std::string_view signature, Script script) {
    std::lock_guard lock(mutex_);
    // SlashedName makes "a.B" and "a/B" the same key. Scripting the same class, method and
    // descriptor again replaces the earlier script, while another descriptor adds an overload.
    statics_[{SlashedName(cls), std::string(method), std::string(signature)}] = std::move(script);
}

void FakeBridge::AnswerStatic(std::string_view cls, std::string_view method, std::string_view signature,
                              Value answer) {
    // The lambda holds its own copy of the answer, so it can be given out any number of times.
    OnStatic(cls, method, signature, [answer](std::span<const Value>) -> Result<Value> { return answer; });
}

// Constructors are scripted here too, under the method name "<init>", which is where New looks for
// them.
void FakeBridge::OnCall(std::string_view cls, std::string_view method, std::string_view signature, Script script) {
    std::lock_guard lock(mutex_);
    methods_[{SlashedName(cls), std::string(method), std::string(signature)}] = std::move(script);
}

void FakeBridge::SetStaticField(std::string_view cls, std::string_view field, std::string_view type, Value value) {
    std::lock_guard lock(mutex_);
    fields_[{SlashedName(cls), std::string(field), std::string(type)}] = std::move(value);
}

void FakeBridge::AddClass(std::string_view cls) {
    std::lock_guard lock(mutex_);
    classes_.push_back(SlashedName(cls));
}

Object FakeBridge::NewObject(std::string_view cls) { return Object(std::make_shared<FakeObject>(SlashedName(cls))); }

// Runs the handler without taking the lock, so the handler may call back into this bridge. An
// exception ends here as a log line and a null result, so it does not unwind into the code that
// played Java's part.
Value FakeBridge::Invoke(const Object& callback, std::string_view method, std::vector<Value> args) {
    const auto* target = callback.As<FakeCallback>();
    if (!target) return Null{};
    try {
        return target->handler(method, args);
    } catch (const std::exception& e) {
        LogFailure({target->cls + "." + std::string(method), "", std::string("callback threw: ") + e.what(), ""});
    } catch (...) {
        LogFailure({target->cls + "." + std::string(method), "", "callback threw", ""});
    }
    return Null{};
}

std::vector<FakeBridge::CallRecord> FakeBridge::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<FakeBridge::CallRecord> FakeBridge::CallsOf(std::string_view method) const {
    std::vector<CallRecord> out;
    // Calls() takes the lock and returns a copy, so moving entries out leaves the record itself
    // intact. Taking mutex_ in this method as well would deadlock, as std::mutex is not recursive.
    for (auto& c : Calls())
        if (c.method == method) out.push_back(std::move(c));
    return out;
}

void FakeBridge::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// A class counts as known if it was added by AddClass or if any scripted method or field names it,
// so a test that scripts a member need not add the class too.
Result<Class> FakeBridge::FindClass(std::string_view name) {
    const std::string cls = SlashedName(name);
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        known = std::find(classes_.begin(), classes_.end(), cls) != classes_.end();
        auto hasClass = [&](const auto& map) {
            // The first part of the key is the class name, already in slashed form like cls.
            return std::any_of(map.begin(), map.end(), [&](const auto& e) { return std::get<0>(e.first) == cls; });
        };
        known = known || hasClass(statics_) || hasClass(methods_) || hasClass(fields_);
    }
    if (!known) return LogFailure({"FindClass " + cls, "java.lang.NoClassDefFoundError", cls, ""});
    return Class{cls, NewObject("java/lang/Class")};
}

// The order of the steps decides what a test sees: a call with a bad descriptor or wrong arguments
// is refused before it is recorded, while one that merely lacks a script is recorded and then
// fails with NoSuchMethodError.
Result<Value> FakeBridge::Run(const std::string& cls, std::string_view method, std::string_view signature,
                              std::span<const Value> args, bool isStatic) {
    const std::string operation = OperationName(cls, method, signature);
    std::string problem;
    const auto parsed = ParseMethodSignature(signature, &problem);
    if (!parsed) return LogFailure({operation, "", problem, ""});
    problem = CheckArguments(*parsed, args);
    if (!problem.empty()) return LogFailure({operation, "", problem, ""});
    // The script is copied out under the lock and run after it is released. It can then call the
    // bridge or replace scripts without deadlock, and the copy stays valid if another thread
    // overwrites the entry.
    Script script;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({cls, std::string(method), std::string(signature), {args.begin(), args.end()}});
        auto& map = isStatic ? statics_ : methods_;
        auto it = map.find({cls, std::string(method), std::string(signature)});
        if (it != map.end()) script = it->second;
    }
    if (!script) return LogFailure({operation, "java.lang.NoSuchMethodError", std::string(method), ""});
    Result<Value> result = script(args);
    if (!result) {
        Error error = result.error();
        // Replaces whatever operation the script's error carried, so the log names the call that
        // was really made.
        error.operation = operation;
        return LogFailure(std::move(error));
    }
    // Catches a mistake in the test itself: a script for "()I" that answers with a string fails
    // here instead of handing the caller a value no JVM could return.
    if (!IsResultOf(parsed->result, result.value()))
        return LogFailure({operation, "", std::string("scripted answer is ") + KindName(result.value()) + ", " +
                                              parsed->result.descriptor + " expected", ""});
    return result;
}

Result<Value> FakeBridge::CallStatic(const Class& cls, std::string_view method, std::string_view signature,
                                     std::span<const Value> args) {
    if (cls.IsNull()) return LogFailure({OperationName("<null class>", method, signature), "", "no class", ""});
    return Run(cls.name, method, signature, args, true);
}

Result<Value> FakeBridge::Call(const Object& target, std::string_view method, std::string_view signature,
                               std::span<const Value> args) {
    const auto* object = target.As<FakeObject>();
    if (!object)
        return LogFailure({OperationName("<null>", method, signature), "java.lang.NullPointerException",
                           "method called on null", ""});
    // A callback has a handler rather than scripts, so it bypasses Run: descriptor and arguments
    // are still checked, but the call is not added to calls_.
    if (target.As<FakeCallback>()) {
        std::string problem;
        const auto parsed = ParseMethodSignature(signature, &problem);
        if (!parsed) return LogFailure({OperationName(object->cls, method, signature), "", problem, ""});
        problem = CheckArguments(*parsed, args);
        if (!problem.empty()) return LogFailure({OperationName(object->cls, method, signature), "", problem, ""});
        return Invoke(target, method, {args.begin(), args.end()});
    }
    return Run(object->cls, method, signature, args, false);
}

Result<Object> FakeBridge::New(const Class& cls, std::string_view signature, std::span<const Value> args) {
    if (cls.IsNull()) return LogFailure({OperationName("<null class>", "<init>", signature), "", "no class", ""});
    // The lookup has its own short lock because Run takes the same mutex again.
    bool scripted = false;
    {
        std::lock_guard lock(mutex_);
        scripted = methods_.count({cls.name, "<init>", std::string(signature)}) > 0;
    }
    // A script can make the constructor fail, but its answer is not used as the new object.
    // Without a script the construction succeeds once the arguments pass, unlike an unscripted
    // method.
    if (scripted) {
        auto r = Run(cls.name, "<init>", signature, args, false);
        if (!r) return r.error();
    } else {
        std::string problem;
        const auto parsed = ParseMethodSignature(signature, &problem);
        if (!parsed) return LogFailure({OperationName(cls.name, "<init>", signature), "", problem, ""});
        problem = CheckArguments(*parsed, args);
        if (!problem.empty()) return LogFailure({OperationName(cls.name, "<init>", signature), "", problem, ""});
        std::lock_guard lock(mutex_);
        calls_.push_back({cls.name, "<init>", std::string(signature), {args.begin(), args.end()}});
    }
    return NewObject(cls.name);
}

Result<Value> FakeBridge::GetStaticField(const Class& cls, std::string_view field, std::string_view type) {
    const std::string operation = cls.name + "." + std::string(field) + ":" + std::string(type);
    {
        std::lock_guard lock(mutex_);
        // The type is part of the key, so a field set as "I" is not found when asked for as "J".
        auto it = fields_.find({cls.name, std::string(field), std::string(type)});
        if (it != fields_.end()) return it->second;
    }
    return LogFailure({operation, "java.lang.NoSuchFieldError", std::string(field), ""});
}

Result<Object> FakeBridge::NewCallback(std::span<const std::string> interfaces, CallbackHandler handler) {
    if (interfaces.empty() || !handler) return LogFailure({"NewCallback", "", "no interface or no handler", ""});
    // Only the first interface gives the object its class name; it is what logs of this callback
    // show.
    return Object(std::make_shared<FakeCallback>(SlashedName(interfaces.front()), std::move(handler)));
}

}  // namespace java
