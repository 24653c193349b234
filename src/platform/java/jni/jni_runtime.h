// The process-wide state of the JNI back-end and the steps every JNI operation shares: the
// calling thread's JNIEnv, local reference frames, UTF-16 strings, global references behind
// java::Object, and catching a pending Java exception. Internal to the back-end.
#pragma once

#include <jni.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/java/result.h"
#include "platform/java/value.h"

namespace java::jni {

// Classes and members looked up once, when the first bridge attaches to the JVM.
struct Runtime {
    JavaVM* vm = nullptr;
    jobject loader = nullptr;  // the class loader of the bridge's own classes (global)
    jmethodID loadClass = nullptr;
    jmethodID classGetName = nullptr;  // Class.getName()
    jclass callbackClass = nullptr;  // com.harbel.bridge.NativeCallback
    jmethodID createCallback = nullptr, describe = nullptr;
    jclass stringClass = nullptr, booleanClass = nullptr, integerClass = nullptr, longClass = nullptr,
           doubleClass = nullptr, objectClass = nullptr;
    jclass booleanArrayClass = nullptr, byteArrayClass = nullptr, intArrayClass = nullptr, longArrayClass = nullptr,
           doubleArrayClass = nullptr, stringArrayClass = nullptr;
    jmethodID booleanValue = nullptr, intValue = nullptr, longValue = nullptr, doubleValue = nullptr;
    jmethodID booleanOf = nullptr, integerOf = nullptr, longOf = nullptr, doubleOf = nullptr;
};

// Null until a bridge attached successfully.
const Runtime* CurrentRuntime();
// Sets the runtime up on the calling thread (which must see the bridge's classes); once per
// process. Error when the bridge's Java half is missing.
Result<const Runtime*> InitRuntime(JavaVM* vm);

// The calling thread's JNIEnv. A thread the JVM does not know is attached as a daemon and
// detached when it ends. Null without a runtime or when attaching fails.
JNIEnv* CurrentEnv();

// Local references made inside the scope are freed when it ends.
class LocalFrame {
public:
    LocalFrame(JNIEnv* env, jint capacity) : env_(env), pushed_(env->PushLocalFrame(capacity) == 0) {}
    ~LocalFrame() {
        if (pushed_) env_->PopLocalFrame(nullptr);
    }
    bool ok() const { return pushed_; }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

private:
    JNIEnv* env_;
    bool pushed_;
};

// A global reference owned by a java::Object.
class GlobalRef : public Object::Impl {
public:
    GlobalRef(JNIEnv* env, jobject local) : ref_(env->NewGlobalRef(local)) {}
    ~GlobalRef() override;
    jobject get() const { return ref_; }

private:
    jobject ref_;
};

// An Object for `local` (null stays null). The local reference is not deleted.
Object Wrap(JNIEnv* env, jobject local);
// The object behind `object`; null when it is null or not from this back-end.
jobject Raw(const Object& object);

// Strings cross as UTF-16 (JNI's modified UTF-8 would mangle characters beyond the BMP).
jstring NewString(JNIEnv* env, std::string_view utf8);
std::string ReadString(JNIEnv* env, jstring text);

// The binary name of `object`'s class ("android.app.Activity"); "object" when it cannot be read.
std::string ClassNameOf(JNIEnv* env, jobject object);

// When an exception is pending: clears it and describes it (class, message, stack trace) for
// `operation`. Nothing is logged here.
std::optional<Error> TakeException(JNIEnv* env, const std::string& operation);

}  // namespace java::jni
