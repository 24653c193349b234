#include "platform/java/jni/jni_runtime.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "platform/java/bridge.h"
#include "platform/java/signature.h"

namespace java::jni {

void RegisterCallbackNatives(JNIEnv* env, jclass callbackClass, std::string* error);  // jni_callbacks.cpp

namespace {

std::atomic<const Runtime*> g_runtime{nullptr};
std::mutex g_initMutex;
pthread_key_t g_detachKey;

void DetachAtThreadEnd(void* vm) { static_cast<JavaVM*>(vm)->DetachCurrentThread(); }

jclass GlobalClass(JNIEnv* env, const char* name) {
    jclass local = env->FindClass(name);
    if (!local) return nullptr;
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

}  // namespace

const Runtime* CurrentRuntime() { return g_runtime.load(std::memory_order_acquire); }

JNIEnv* CurrentEnv() {
    const Runtime* rt = CurrentRuntime();
    if (!rt) return nullptr;
    void* env = nullptr;
    const jint rc = rt->vm->GetEnv(&env, JNI_VERSION_1_6);
    if (rc == JNI_OK) return static_cast<JNIEnv*>(env);
    if (rc != JNI_EDETACHED) return nullptr;
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("harbel-native"), nullptr};
    if (rt->vm->AttachCurrentThreadAsDaemon(&env, &args) != JNI_OK) return nullptr;
    // The key's destructor runs when the thread ends (not for the process's main thread, which
    // stays attached until the process exits).
    pthread_setspecific(g_detachKey, rt->vm);
    return static_cast<JNIEnv*>(env);
}

Result<const Runtime*> InitRuntime(JavaVM* vm) {
    std::lock_guard lock(g_initMutex);
    if (const Runtime* rt = CurrentRuntime()) {
        if (rt->vm != vm) return Error{"attach", "", "a second JVM in one process", ""};
        return rt;
    }
    void* envp = nullptr;
    if (vm->GetEnv(&envp, JNI_VERSION_1_6) != JNI_OK)
        return Error{"attach", "", "the attaching thread must be a JVM thread", ""};
    auto* env = static_cast<JNIEnv*>(envp);
    LocalFrame frame(env, 32);
    auto* rt = new Runtime();  // lives for the process, like the JVM
    rt->vm = vm;
    rt->callbackClass = GlobalClass(env, "com/harbel/bridge/NativeCallback");
    if (!rt->callbackClass) {
        auto error = TakeException(env, "FindClass com/harbel/bridge/NativeCallback");
        delete rt;
        Error e = error.value_or(Error{"attach", "", "", ""});
        e.message = "the bridge's Java classes (harbel_java_bridge.jar) are not on the class path: " + e.message;
        return e;
    }
    rt->stringClass = GlobalClass(env, "java/lang/String");
    rt->booleanClass = GlobalClass(env, "java/lang/Boolean");
    rt->integerClass = GlobalClass(env, "java/lang/Integer");
    rt->longClass = GlobalClass(env, "java/lang/Long");
    rt->doubleClass = GlobalClass(env, "java/lang/Double");
    rt->objectClass = GlobalClass(env, "java/lang/Object");
    rt->booleanArrayClass = GlobalClass(env, "[Z");
    rt->byteArrayClass = GlobalClass(env, "[B");
    rt->intArrayClass = GlobalClass(env, "[I");
    rt->longArrayClass = GlobalClass(env, "[J");
    rt->doubleArrayClass = GlobalClass(env, "[D");
    rt->stringArrayClass = GlobalClass(env, "[Ljava/lang/String;");
    rt->booleanValue = env->GetMethodID(rt->booleanClass, "booleanValue", "()Z");
    rt->intValue = env->GetMethodID(rt->integerClass, "intValue", "()I");
    rt->longValue = env->GetMethodID(rt->longClass, "longValue", "()J");
    rt->doubleValue = env->GetMethodID(rt->doubleClass, "doubleValue", "()D");
    rt->booleanOf = env->GetStaticMethodID(rt->booleanClass, "valueOf", "(Z)Ljava/lang/Boolean;");
    rt->integerOf = env->GetStaticMethodID(rt->integerClass, "valueOf", "(I)Ljava/lang/Integer;");
    rt->longOf = env->GetStaticMethodID(rt->longClass, "valueOf", "(J)Ljava/lang/Long;");
    rt->doubleOf = env->GetStaticMethodID(rt->doubleClass, "valueOf", "(D)Ljava/lang/Double;");
    rt->createCallback =
        env->GetStaticMethodID(rt->callbackClass, "create", "(J[Ljava/lang/String;)Ljava/lang/Object;");
    rt->describe = env->GetStaticMethodID(rt->callbackClass, "describe", "(Ljava/lang/Throwable;)[Ljava/lang/String;");
    jclass classClass = env->FindClass("java/lang/Class");
    jmethodID getLoader = classClass ? env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;") : nullptr;
    jobject loader = getLoader ? env->CallObjectMethod(rt->callbackClass, getLoader) : nullptr;
    rt->classGetName = classClass ? env->GetMethodID(classClass, "getName", "()Ljava/lang/String;") : nullptr;
    jclass loaderClass = env->FindClass("java/lang/ClassLoader");
    rt->loadClass = loaderClass ? env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;")
                                : nullptr;
    if (loader) rt->loader = env->NewGlobalRef(loader);
    if (auto error = TakeException(env, "attach")) {
        delete rt;  // the few global references stay with the JVM; this failure ends the bridge's use
        return *error;
    }
    std::string problem;
    RegisterCallbackNatives(env, rt->callbackClass, &problem);
    if (!problem.empty() || !rt->loader || !rt->createCallback || !rt->describe) {
        delete rt;
        return Error{"attach", "", problem.empty() ? "the bridge's Java classes are incomplete" : problem, ""};
    }
    pthread_key_create(&g_detachKey, &DetachAtThreadEnd);
    g_runtime.store(rt, std::memory_order_release);
    return static_cast<const Runtime*>(rt);
}

GlobalRef::~GlobalRef() {
    if (!ref_) return;
    if (JNIEnv* env = CurrentEnv()) env->DeleteGlobalRef(ref_);
}

Object Wrap(JNIEnv* env, jobject local) {
    if (!local) return Object();
    return Object(std::make_shared<GlobalRef>(env, local));
}

jobject Raw(const Object& object) {
    const auto* ref = object.As<GlobalRef>();
    return ref ? ref->get() : nullptr;
}

std::string ClassNameOf(JNIEnv* env, jobject object) {
    const Runtime* rt = CurrentRuntime();
    if (!object || !rt || !rt->classGetName || env->ExceptionCheck()) return "object";
    LocalFrame frame(env, 4);
    jclass cls = env->GetObjectClass(object);
    auto name = static_cast<jstring>(env->CallObjectMethod(cls, rt->classGetName));
    if (env->ExceptionCheck() || !name) {
        env->ExceptionClear();
        return "object";
    }
    return SlashedName(ReadString(env, name));
}

std::optional<Error> TakeException(JNIEnv* env, const std::string& operation) {
    if (!env->ExceptionCheck()) return std::nullopt;
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    Error error{operation, "java.lang.Throwable", "", ""};
    const Runtime* rt = CurrentRuntime();
    if (thrown && rt && rt->describe) {
        LocalFrame frame(env, 8);
        auto parts = static_cast<jobjectArray>(env->CallStaticObjectMethod(rt->callbackClass, rt->describe, thrown));
        if (env->ExceptionCheck() || !parts) {
            env->ExceptionClear();  // describing failed too (out of memory): keep what is known
        } else {
            error.exceptionClass = ReadString(env, static_cast<jstring>(env->GetObjectArrayElement(parts, 0)));
            error.message = ReadString(env, static_cast<jstring>(env->GetObjectArrayElement(parts, 1)));
            error.stackTrace = ReadString(env, static_cast<jstring>(env->GetObjectArrayElement(parts, 2)));
        }
    }
    if (thrown) env->DeleteLocalRef(thrown);
    return error;
}

}  // namespace java::jni
