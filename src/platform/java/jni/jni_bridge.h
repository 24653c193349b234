// The Java bridge on a real JVM through JNI.
//
// Attach() takes the process's JVM (on Android the one the app runs in; on a desktop or in tests
// the one StartEmbeddedJvm created) and must be called on a thread that sees the app's classes
// (on Android the main thread); the bridge's Java half, com.harbel.bridge.NativeCallback
// (harbel_java_bridge.jar), must be loadable there. Classes are then found through that class
// loader from any thread, and threads the JVM does not know are attached on first use.
//
// Every operation runs in its own local reference frame, passes strings as UTF-16, and takes any
// Java exception where it is raised: cleared, logged "[Java] ..." with its stack trace, returned.
#pragma once

#include <jni.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/java/bridge.h"

namespace java {

class JniBridge : public Bridge {
public:
    static Result<std::shared_ptr<JniBridge>> Attach(JavaVM* vm);

    Result<Class> FindClass(std::string_view name) override;
    Result<Value> CallStatic(const Class& cls, std::string_view method, std::string_view signature,
                             std::span<const Value> args) override;
    Result<Value> Call(const Object& target, std::string_view method, std::string_view signature,
                       std::span<const Value> args) override;
    Result<Object> New(const Class& cls, std::string_view signature, std::span<const Value> args) override;
    Result<Value> GetStaticField(const Class& cls, std::string_view field, std::string_view type) override;
    Result<Object> NewCallback(std::span<const std::string> interfaces, CallbackHandler handler) override;

    // Callback handlers still held by Java or by the client.
    static std::size_t LiveCallbackCount();

private:
    JniBridge() = default;
    enum class Kind { Static, Instance, Constructor };
    Result<Value> Invoke(Kind kind, jclass cls, jobject target, const std::string& className, std::string_view method,
                         std::string_view signature, std::span<const Value> args);
};

// The process's one embedded JVM (desktop builds and tests; Android has its own).
struct JvmOptions {
    std::vector<std::string> classPath;  // jars and folders
    std::vector<std::string> options;    // further JVM options ("-Xmx64m")
};
// Starts the JVM the first time; later calls return the same one (a JVM cannot be created twice
// in a process), adding nothing to its class path.
Result<JavaVM*> StartEmbeddedJvm(const JvmOptions& options);

}  // namespace java
