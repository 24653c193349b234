/*
 * Carries bridge operations out on a real JVM through JNI. Methods and constructors meet in
 * Invoke, while class lookup and static fields have their own shorter paths. They share one
 * pattern: get this thread's JNIEnv, open a local frame, make the JNI call, take any pending
 * exception before going on, and convert the result while the frame is still open. Failures come
 * back as logged errors.
 */
#include "platform/java/jni/jni_bridge.h"

#include "platform/java/jni/jni_callbacks.h"
#include "platform/java/jni/jni_runtime.h"
#include "platform/java/jni/jni_values.h"
#include "platform/java/signature.h"

namespace java {
namespace {

using namespace java::jni;

Error NoEnv(std::string operation) { return LogFailure({std::move(operation), "", "no JVM on this thread", ""}); }

// Local frame capacity for a call: its arguments plus what conversions need.
jint FrameFor(std::size_t args) { return static_cast<jint>(16 + 2 * args); }

}  // namespace

Result<std::shared_ptr<JniBridge>> JniBridge::Attach(JavaVM* vm) {
    if (!vm) return LogFailure({"attach", "", "no JVM", ""});
    // The bridge object receives nothing from this step; its methods reach the JVM through
    // CurrentEnv and CurrentRuntime. InitRuntime therefore has to succeed before a bridge exists.
    auto rt = InitRuntime(vm);
    if (!rt) return LogFailure(rt.error());
    return std::shared_ptr<JniBridge>(new JniBridge());
}

// The jni:: qualifier is needed: the bare name would find this member and recurse without end.
std::size_t JniBridge::LiveCallbackCount() { return jni::LiveCallbackCount(); }

Result<Class> JniBridge::FindClass(std::string_view name) {
    const std::string operation = "FindClass " + SlashedName(name);
    JNIEnv* env = CurrentEnv();
    if (!env) return NoEnv(operation);
    const Runtime* rt = CurrentRuntime();
    LocalFrame frame(env, 8);
    // An exception may already be pending on entry. JNI allows very few calls in that state, so it
    // is taken and reported under this operation, and the lookup is not tried.
    if (auto error = TakeException(env, operation)) return LogFailure(std::move(*error));
    jstring dotted = NewString(env, DottedName(name));
    // Goes through the runtime's class loader instead of JNI's own FindClass, which on a natively
    // created Android thread does not see the app's classes. loadClass wants dots where JNI
    // descriptors use slashes. If the name string could not be made, the call is skipped and the
    // check below picks up the exception.
    jobject cls = dotted ? env->CallObjectMethod(rt->loader, rt->loadClass, dotted) : nullptr;
    if (auto error = TakeException(env, operation)) return LogFailure(std::move(*error));
    return Class{SlashedName(name), Wrap(env, cls)};
}

// Static and Constructor need cls, Instance needs target; the callers pass nullptr for the other
// and have already refused a null reference.
Result<Value> JniBridge::Invoke(Kind kind, jclass cls, jobject target, const std::string& className,
                                std::string_view method, std::string_view signature, std::span<const Value> args) {
    JNIEnv* env = CurrentEnv();
    // An instance call is named after the object's class, read only when something failed.
    auto operation = [&]() {
        return OperationName(kind == Kind::Instance && env ? ClassNameOf(env, target) : className, method, signature);
    };
    std::string problem;
    const auto parsed = ParseMethodSignature(signature, &problem);
    if (!parsed) return LogFailure({operation(), "", problem, ""});
    // JNI does not check a jvalue array against the method's descriptor, and a mismatch is
    // undefined behaviour, so count and kinds must be right before anything is converted.
    problem = CheckArguments(*parsed, args);
    if (!problem.empty()) return LogFailure({operation(), "", problem, ""});
    if (!env) return NoEnv(operation());
    // Three arguments, for instance, ask for 16 + 2 * 3 = 22 local references.
    LocalFrame frame(env, FrameFor(args.size()));
    // Takes a pending exception; its operation is named once the exception is cleared.
    auto take = [&]() -> std::optional<Error> {
        // Naming an instance call asks the JVM for the object's class, which must not happen while
        // an exception is pending. Hence the empty name first and the real one after the exception
        // is cleared.
        auto error = TakeException(env, "");
        if (error) error->operation = operation();
        return error;
    };
    if (auto error = take()) return LogFailure(std::move(*error));

    // JNI expects null-terminated strings, which a string_view does not promise.
    const std::string name(method), sig(signature);
    jclass owner = cls;
    // The object's runtime class is enough, since GetMethodID also finds inherited methods.
    if (kind == Kind::Instance) owner = env->GetObjectClass(target);
    jmethodID id = kind == Kind::Static ? env->GetStaticMethodID(owner, name.c_str(), sig.c_str())
                                        : env->GetMethodID(owner, name.c_str(), sig.c_str());
    // For an unknown method the id is null and NoSuchMethodError is pending; calling with that id
    // would be undefined. A static lookup can also initialise the class, so its initialiser's
    // failure surfaces here.
    if (auto error = take()) return LogFailure(std::move(*error));

    std::vector<jvalue> argv(args.size());
    // CheckArguments has matched the counts, so parameters[i] exists for each argument.
    for (std::size_t i = 0; i < args.size(); ++i) argv[i] = ToJava(env, parsed->parameters[i], args[i]);
    if (auto error = take()) return LogFailure(std::move(*error));
    const jvalue* a = argv.data();

    // Must come before the switch: a constructor's descriptor ends in V, so it would otherwise be
    // run as a void method and the new object lost.
    if (kind == Kind::Constructor) {
        jobject created = env->NewObjectA(cls, id, a);
        if (auto error = take()) return LogFailure(std::move(*error));
        return Value(Wrap(env, created));
    }
    const bool isStatic = kind == Kind::Static;
    Value result;
    // JNI has a separate call function for each result type, and the one used must agree with the
    // descriptor. A void method leaves result at its default.
    switch (parsed->result.kind) {
    case TypeKind::Void:
        isStatic ? env->CallStaticVoidMethodA(cls, id, a) : env->CallVoidMethodA(target, id, a);
        break;
    case TypeKind::Boolean:
        result = (isStatic ? env->CallStaticBooleanMethodA(cls, id, a) : env->CallBooleanMethodA(target, id, a)) == JNI_TRUE;
        break;
    case TypeKind::Int:
        result = static_cast<std::int32_t>(isStatic ? env->CallStaticIntMethodA(cls, id, a)
                                                    : env->CallIntMethodA(target, id, a));
        break;
    case TypeKind::Long:
        result = static_cast<std::int64_t>(isStatic ? env->CallStaticLongMethodA(cls, id, a)
                                                    : env->CallLongMethodA(target, id, a));
        break;
    case TypeKind::Double:
        result = static_cast<double>(isStatic ? env->CallStaticDoubleMethodA(cls, id, a)
                                              : env->CallDoubleMethodA(target, id, a));
        break;
    default: {
        jobject object = isStatic ? env->CallStaticObjectMethodA(cls, id, a) : env->CallObjectMethodA(target, id, a);
        // When the method threw, the returned reference has no meaning, so the exception is taken
        // before the conversion looks at it.
        if (auto error = take()) return LogFailure(std::move(*error));
        result = FromJavaReference(env, parsed->result.kind, object);
        break;
    }
    }
    // Covers the void and primitive calls above as well as the conversion of a reference; a number
    // read from a call that threw is discarded.
    if (auto error = take()) return LogFailure(std::move(*error));
    return result;
}

Result<Value> JniBridge::CallStatic(const Class& cls, std::string_view method, std::string_view signature,
                                    std::span<const Value> args) {
    auto raw = static_cast<jclass>(Raw(cls.ref));
    if (!raw) return LogFailure({OperationName(cls.name, method, signature), "", "no class", ""});
    return Invoke(Kind::Static, raw, nullptr, cls.name, method, signature, args);
}

Result<Value> JniBridge::Call(const Object& target, std::string_view method, std::string_view signature,
                              std::span<const Value> args) {
    jobject raw = Raw(target);
    // Stopped here because GetObjectClass must not be given null. The error takes the form of
    // Java's own, with the same text as in FakeBridge.
    if (!raw)
        return LogFailure({OperationName("<null>", method, signature), "java.lang.NullPointerException",
                           "method called on null", ""});
    return Invoke(Kind::Instance, nullptr, raw, "", method, signature, args);
}

Result<Object> JniBridge::New(const Class& cls, std::string_view signature, std::span<const Value> args) {
    auto raw = static_cast<jclass>(Raw(cls.ref));
    if (!raw) return LogFailure({OperationName(cls.name, "<init>", signature), "", "no class", ""});
    auto result = Invoke(Kind::Constructor, raw, nullptr, cls.name, "<init>", signature, args);
    if (!result) return result.error();
    // Get<Object> relies on Invoke's constructor branch, whose successful result is a wrapped
    // object.
    return result.value().Get<Object>();
}

Result<Value> JniBridge::GetStaticField(const Class& cls, std::string_view field, std::string_view type) {
    const std::string operation = cls.name + "." + std::string(field) + ":" + std::string(type);
    std::string problem;
    // The type is a field descriptor such as "I", not a method signature, hence ParseType.
    const auto parsed = ParseType(type, &problem);
    if (!parsed) return LogFailure({operation, "", problem, ""});
    auto raw = static_cast<jclass>(Raw(cls.ref));
    if (!raw) return LogFailure({operation, "", "no class", ""});
    JNIEnv* env = CurrentEnv();
    if (!env) return NoEnv(operation);
    LocalFrame frame(env, 8);
    const std::string name(field), sig(type);
    jfieldID id = env->GetStaticFieldID(raw, name.c_str(), sig.c_str());
    // An unknown field, or one of another type, leaves a null id and a pending NoSuchFieldError,
    // so the reads below are reached only with a usable id.
    if (auto error = TakeException(env, operation)) return LogFailure(std::move(*error));
    Value result;
    switch (parsed->kind) {
    case TypeKind::Boolean: result = env->GetStaticBooleanField(raw, id) == JNI_TRUE; break;
    case TypeKind::Int: result = static_cast<std::int32_t>(env->GetStaticIntField(raw, id)); break;
    case TypeKind::Long: result = static_cast<std::int64_t>(env->GetStaticLongField(raw, id)); break;
    case TypeKind::Double: result = static_cast<double>(env->GetStaticDoubleField(raw, id)); break;
    // The other kinds are read as references and converted as in Invoke.
    default: result = FromJavaReference(env, parsed->kind, env->GetStaticObjectField(raw, id)); break;
    }
    if (auto error = TakeException(env, operation)) return LogFailure(std::move(*error));
    return result;
}

Result<Object> JniBridge::NewCallback(std::span<const std::string> interfaces, CallbackHandler handler) {
    // Refuses the same input with the same message as FakeBridge, before the JVM is involved.
    if (interfaces.empty() || !handler) return LogFailure({"NewCallback", "", "no interface or no handler", ""});
    JNIEnv* env = CurrentEnv();
    if (!env) return NoEnv("NewCallback");
    return NewCallbackObject(env, interfaces, std::move(handler));
}

}  // namespace java
