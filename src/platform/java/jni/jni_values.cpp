#include "platform/java/jni/jni_values.h"

#include <type_traits>

namespace java::jni {
namespace {

template <class Vec, class JArray, class JElem, class New, class Set>
jobject MakeArray(JNIEnv* env, const Vec& values, New make, Set set) {
    const auto n = static_cast<jsize>(values.size());
    JArray array = (env->*make)(n);
    if (!array) return nullptr;
    if constexpr (std::is_same_v<Vec, BooleanArray>) {
        std::vector<jboolean> raw(values.begin(), values.end());
        (env->*set)(array, 0, n, raw.data());
    } else {
        static_assert(sizeof(typename Vec::value_type) == sizeof(JElem));
        (env->*set)(array, 0, n, reinterpret_cast<const JElem*>(values.data()));
    }
    return array;
}

template <class Vec, class JArray, class JElem, class Get>
Vec ReadArray(JNIEnv* env, jobject object, Get get) {
    auto array = static_cast<JArray>(object);
    const jsize n = env->GetArrayLength(array);
    if constexpr (std::is_same_v<Vec, BooleanArray>) {
        std::vector<jboolean> raw(static_cast<std::size_t>(n));
        (env->*get)(array, 0, n, raw.data());
        return Vec(raw.begin(), raw.end());
    } else {
        Vec out(static_cast<std::size_t>(n));
        (env->*get)(array, 0, n, reinterpret_cast<JElem*>(out.data()));
        return out;
    }
}

jobject MakeStringArray(JNIEnv* env, const StringArray& values) {
    const Runtime* rt = CurrentRuntime();
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(values.size()), rt->stringClass, nullptr);
    if (!array) return nullptr;
    for (std::size_t i = 0; i < values.size(); ++i) {
        jstring s = NewString(env, values[i]);
        if (!s) return nullptr;
        env->SetObjectArrayElement(array, static_cast<jsize>(i), s);
        env->DeleteLocalRef(s);
    }
    return array;
}

StringArray ReadStringArray(JNIEnv* env, jobject object) {
    auto array = static_cast<jobjectArray>(object);
    const jsize n = env->GetArrayLength(array);
    StringArray out;
    out.reserve(static_cast<std::size_t>(n));
    for (jsize i = 0; i < n; ++i) {
        auto s = static_cast<jstring>(env->GetObjectArrayElement(array, i));
        out.push_back(ReadString(env, s));
        if (s) env->DeleteLocalRef(s);
    }
    return out;
}

// A reference for any Value that is not a primitive scalar; null for Null.
jobject ReferenceOf(JNIEnv* env, const Value& value) {
    return std::visit(
        [&](const auto& v) -> jobject {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) return NewString(env, v);
            else if constexpr (std::is_same_v<T, Object>) {
                jobject raw = Raw(v);
                return raw ? env->NewLocalRef(raw) : nullptr;
            } else if constexpr (std::is_same_v<T, BooleanArray>)
                return MakeArray<BooleanArray, jbooleanArray, jboolean>(env, v, &JNIEnv::NewBooleanArray,
                                                                        &JNIEnv::SetBooleanArrayRegion);
            else if constexpr (std::is_same_v<T, ByteArray>)
                return MakeArray<ByteArray, jbyteArray, jbyte>(env, v, &JNIEnv::NewByteArray, &JNIEnv::SetByteArrayRegion);
            else if constexpr (std::is_same_v<T, IntArray>)
                return MakeArray<IntArray, jintArray, jint>(env, v, &JNIEnv::NewIntArray, &JNIEnv::SetIntArrayRegion);
            else if constexpr (std::is_same_v<T, LongArray>)
                return MakeArray<LongArray, jlongArray, jlong>(env, v, &JNIEnv::NewLongArray, &JNIEnv::SetLongArrayRegion);
            else if constexpr (std::is_same_v<T, DoubleArray>)
                return MakeArray<DoubleArray, jdoubleArray, jdouble>(env, v, &JNIEnv::NewDoubleArray,
                                                                     &JNIEnv::SetDoubleArrayRegion);
            else if constexpr (std::is_same_v<T, StringArray>) return MakeStringArray(env, v);
            else return nullptr;
        },
        value.base());
}

}  // namespace

jvalue ToJava(JNIEnv* env, const JavaType& type, const Value& value) {
    jvalue out{};
    switch (type.kind) {
    case TypeKind::Boolean: out.z = value.Get<bool>() ? JNI_TRUE : JNI_FALSE; break;
    case TypeKind::Int: out.i = value.Get<std::int32_t>(); break;
    case TypeKind::Long: out.j = value.Get<std::int64_t>(); break;
    case TypeKind::Double: out.d = value.Get<double>(); break;
    case TypeKind::Void: break;
    default: out.l = ReferenceOf(env, value); break;
    }
    return out;
}

Value FromJavaReference(JNIEnv* env, TypeKind type, jobject object) {
    if (!object) return Null{};
    switch (type) {
    case TypeKind::String: return ReadString(env, static_cast<jstring>(object));
    case TypeKind::BooleanArray:
        return ReadArray<BooleanArray, jbooleanArray, jboolean>(env, object, &JNIEnv::GetBooleanArrayRegion);
    case TypeKind::ByteArray: return ReadArray<ByteArray, jbyteArray, jbyte>(env, object, &JNIEnv::GetByteArrayRegion);
    case TypeKind::IntArray: return ReadArray<IntArray, jintArray, jint>(env, object, &JNIEnv::GetIntArrayRegion);
    case TypeKind::LongArray: return ReadArray<LongArray, jlongArray, jlong>(env, object, &JNIEnv::GetLongArrayRegion);
    case TypeKind::DoubleArray:
        return ReadArray<DoubleArray, jdoubleArray, jdouble>(env, object, &JNIEnv::GetDoubleArrayRegion);
    case TypeKind::StringArray: return ReadStringArray(env, object);
    default: return Wrap(env, object);
    }
}

Value FromBoxed(JNIEnv* env, jobject object) {
    if (!object) return Null{};
    const Runtime* rt = CurrentRuntime();
    auto is = [&](jclass cls) { return env->IsInstanceOf(object, cls) == JNI_TRUE; };
    if (is(rt->stringClass)) return ReadString(env, static_cast<jstring>(object));
    if (is(rt->integerClass)) return static_cast<std::int32_t>(env->CallIntMethod(object, rt->intValue));
    if (is(rt->longClass)) return static_cast<std::int64_t>(env->CallLongMethod(object, rt->longValue));
    if (is(rt->doubleClass)) return static_cast<double>(env->CallDoubleMethod(object, rt->doubleValue));
    if (is(rt->booleanClass)) return env->CallBooleanMethod(object, rt->booleanValue) == JNI_TRUE;
    if (is(rt->booleanArrayClass)) return FromJavaReference(env, TypeKind::BooleanArray, object);
    if (is(rt->byteArrayClass)) return FromJavaReference(env, TypeKind::ByteArray, object);
    if (is(rt->intArrayClass)) return FromJavaReference(env, TypeKind::IntArray, object);
    if (is(rt->longArrayClass)) return FromJavaReference(env, TypeKind::LongArray, object);
    if (is(rt->doubleArrayClass)) return FromJavaReference(env, TypeKind::DoubleArray, object);
    if (is(rt->stringArrayClass)) return FromJavaReference(env, TypeKind::StringArray, object);
    return Wrap(env, object);
}

jobject ToBoxed(JNIEnv* env, const Value& value) {
    const Runtime* rt = CurrentRuntime();
    if (value.Is<bool>()) return env->CallStaticObjectMethod(rt->booleanClass, rt->booleanOf, static_cast<jboolean>(value.Get<bool>()));
    if (value.Is<std::int32_t>())
        return env->CallStaticObjectMethod(rt->integerClass, rt->integerOf, static_cast<jint>(value.Get<std::int32_t>()));
    if (value.Is<std::int64_t>())
        return env->CallStaticObjectMethod(rt->longClass, rt->longOf, static_cast<jlong>(value.Get<std::int64_t>()));
    if (value.Is<double>()) return env->CallStaticObjectMethod(rt->doubleClass, rt->doubleOf, value.Get<double>());
    return ReferenceOf(env, value);
}

}  // namespace java::jni
