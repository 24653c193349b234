// Conversions between java::Value and JNI values: arguments by the method's descriptor, results
// by its result type, and boxed objects (callback arguments and results) by their runtime class.
// Internal to the JNI back-end; every function may leave a Java exception pending for the caller
// to take.
#pragma once

#include <jni.h>

#include "platform/java/jni/jni_runtime.h"
#include "platform/java/signature.h"

namespace java::jni {

// `value` as a JNI argument of `type` (a new local reference for references). The caller checked
// the value against the type.
jvalue ToJava(JNIEnv* env, const JavaType& type, const Value& value);
// A returned reference of `type` as a Value (Null for null).
Value FromJavaReference(JNIEnv* env, TypeKind type, jobject object);
// A callback argument by its runtime class: boxed numbers and booleans unboxed, strings and the
// arrays the bridge carries converted, any other object kept as an Object.
Value FromBoxed(JNIEnv* env, jobject object);
// A callback result boxed for Java (Integer, Long, Double, Boolean, String, arrays, objects).
jobject ToBoxed(JNIEnv* env, const Value& value);

}  // namespace java::jni
