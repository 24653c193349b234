#include "platform/java/jni/jni_callbacks.h"

#include <atomic>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/java/jni/jni_runtime.h"
#include "platform/java/jni/jni_values.h"
#include "platform/java/signature.h"

namespace java::jni {
namespace {

struct CallbackTarget {
    explicit CallbackTarget(CallbackHandler h) : handler(std::move(h)) {}
    CallbackHandler handler;
    std::atomic<int> refs{0};
};

// Every live target, so that one Java still holds is reachable (and countable) from here.
std::mutex g_liveMutex;
std::unordered_set<CallbackTarget*>& Live() {
    static auto* live = new std::unordered_set<CallbackTarget*>();
    return *live;
}

CallbackTarget* NewTarget(CallbackHandler handler, int refs) {
    auto* target = new CallbackTarget(std::move(handler));
    target->refs.store(refs);
    std::lock_guard lock(g_liveMutex);
    Live().insert(target);
    return target;
}

void Release(CallbackTarget* target, int count = 1) {
    if (target->refs.fetch_sub(count, std::memory_order_acq_rel) != count) return;
    {
        std::lock_guard lock(g_liveMutex);
        Live().erase(target);
    }
    delete target;
}

// The client's side: the proxy's global reference plus one reference on the target.
class CallbackRef : public GlobalRef {
public:
    CallbackRef(JNIEnv* env, jobject proxy, CallbackTarget* target) : GlobalRef(env, proxy), target_(target) {}
    ~CallbackRef() override { Release(target_); }

private:
    CallbackTarget* target_;
};

std::string Describe(const char* what, std::string_view method) { return std::string(what) + " " + std::string(method); }

jobject JNICALL InvokeNative(JNIEnv* env, jclass, jlong handle, jstring method, jobjectArray args) {
    auto* target = reinterpret_cast<CallbackTarget*>(handle);
    const std::string name = ReadString(env, method);
    std::vector<Value> argv;
    {
        const jsize n = args ? env->GetArrayLength(args) : 0;
        argv.reserve(static_cast<std::size_t>(n));
        for (jsize i = 0; i < n; ++i) {
            jobject element = env->GetObjectArrayElement(args, i);
            argv.push_back(FromBoxed(env, element));
            if (element) env->DeleteLocalRef(element);
        }
    }
    if (auto error = TakeException(env, Describe("callback", name))) {
        LogFailure(std::move(*error));
        return nullptr;
    }
    Value result;
    try {
        result = target->handler(name, argv);
    } catch (const std::exception& e) {
        LogFailure({Describe("callback", name), "", std::string("handler threw: ") + e.what(), ""});
        return nullptr;
    } catch (...) {
        LogFailure({Describe("callback", name), "", "handler threw", ""});
        return nullptr;
    }
    jobject boxed = ToBoxed(env, result);
    if (auto error = TakeException(env, Describe("callback result of", name))) {
        LogFailure(std::move(*error));
        return nullptr;
    }
    return boxed;
}

void JNICALL ReleaseNative(JNIEnv*, jclass, jlong handle) { Release(reinterpret_cast<CallbackTarget*>(handle)); }

}  // namespace

void RegisterCallbackNatives(JNIEnv* env, jclass callbackClass, std::string* error) {
    const JNINativeMethod methods[] = {
        {const_cast<char*>("invokeNative"),
         const_cast<char*>("(JLjava/lang/String;[Ljava/lang/Object;)Ljava/lang/Object;"),
         reinterpret_cast<void*>(&InvokeNative)},
        {const_cast<char*>("releaseNative"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(&ReleaseNative)},
    };
    if (env->RegisterNatives(callbackClass, methods, 2) != 0) {
        auto e = TakeException(env, "RegisterNatives com/harbel/bridge/NativeCallback");
        *error = e ? e->Summary() : "RegisterNatives failed";
    }
}

Result<Object> NewCallbackObject(JNIEnv* env, std::span<const std::string> interfaces, CallbackHandler handler) {
    const Runtime* rt = CurrentRuntime();
    LocalFrame frame(env, 16);
    jobjectArray names = env->NewObjectArray(static_cast<jsize>(interfaces.size()), rt->stringClass, nullptr);
    for (std::size_t i = 0; names && i < interfaces.size(); ++i) {
        jstring s = NewString(env, DottedName(interfaces[i]));
        if (s) env->SetObjectArrayElement(names, static_cast<jsize>(i), s);
    }
    // Two references: the client's Object and the proxy (given back by its cleaner).
    CallbackTarget* target = NewTarget(std::move(handler), 2);
    jobject proxy = nullptr;
    if (!env->ExceptionCheck())
        proxy = env->CallStaticObjectMethod(rt->callbackClass, rt->createCallback, reinterpret_cast<jlong>(target), names);
    if (auto error = TakeException(env, "NewCallback")) {
        Release(target, 2);  // no proxy, so no cleaner will give its reference back
        return LogFailure(std::move(*error));
    }
    return Object(std::make_shared<CallbackRef>(env, proxy, target));
}

std::size_t LiveCallbackCount() {
    std::lock_guard lock(g_liveMutex);
    return Live().size();
}

}  // namespace java::jni
