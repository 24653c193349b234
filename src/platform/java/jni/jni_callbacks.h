// Callback objects of the JNI back-end: a Java proxy (com.harbel.bridge.NativeCallback) whose
// calls reach a C++ handler. The handler is shared by both sides: the Object the client holds and
// the proxy each keep a reference, and the Java side gives its reference back once the proxy has
// been collected. Internal to the back-end.
#pragma once

#include <jni.h>

#include <cstddef>
#include <span>
#include <string>

#include "platform/java/bridge.h"

namespace java::jni {

Result<Object> NewCallbackObject(JNIEnv* env, std::span<const std::string> interfaces, CallbackHandler handler);
// Handlers still alive (held by Java or by the client); for tests and leak checks.
std::size_t LiveCallbackCount();

}  // namespace java::jni
