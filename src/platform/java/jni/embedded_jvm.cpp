#include <mutex>
#include <string>
#include <vector>

#include "platform/java/jni/jni_bridge.h"

namespace java {

Result<JavaVM*> StartEmbeddedJvm(const JvmOptions& options) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    JavaVM* existing = nullptr;
    jsize count = 0;
    if (JNI_GetCreatedJavaVMs(&existing, 1, &count) == JNI_OK && count > 0) return existing;

    std::string classPath = "-Djava.class.path=";
    for (std::size_t i = 0; i < options.classPath.size(); ++i) classPath += (i ? ":" : "") + options.classPath[i];
    // -Xrs: the host keeps its own signal handling (SIGINT, SIGTERM); no perf-data files in /tmp;
    // a small serial heap and the quick compiler suit a client host and its tests.
    std::vector<std::string> texts = {classPath, "-Xrs", "-XX:-UsePerfData", "-XX:+UseSerialGC", "-Xmx128m",
                                      "-XX:TieredStopAtLevel=1"};
    texts.insert(texts.end(), options.options.begin(), options.options.end());
    std::vector<JavaVMOption> jvmOptions(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) jvmOptions[i].optionString = texts[i].data();
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(jvmOptions.size());
    args.options = jvmOptions.data();
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    void* env = nullptr;
    const jint rc = JNI_CreateJavaVM(&vm, &env, &args);
    if (rc != JNI_OK) return LogFailure({"StartEmbeddedJvm", "", "JNI_CreateJavaVM returned " + std::to_string(rc), ""});
    return vm;
}

}  // namespace java
