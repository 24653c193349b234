// JNI type descriptors: "I", "Ljava/lang/String;", "[J", and method descriptors
// "(Landroid/app/Activity;Ljava/lang/String;)Ljava/lang/String;". Both back-ends check every call
// against its descriptor with these, so a wrong argument is refused the same way everywhere.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/java/value.h"

namespace java {

// The Java types the bridge carries. Other descriptors (byte, char, short, float scalars, nested
// arrays) are refused when parsed.
enum class TypeKind { Void, Boolean, Int, Long, Double, String, Object, BooleanArray, ByteArray, IntArray, LongArray,
                      DoubleArray, StringArray, ObjectArray };

struct JavaType {
    TypeKind kind = TypeKind::Void;
    std::string descriptor;  // as written: "I", "Landroid/app/Activity;", "[Ljava/lang/String;"
};

struct MethodSignature {
    std::vector<JavaType> parameters;
    JavaType result;
};

// A class name with slashes ("com/harbel/vantio/Platform", as JNI names classes) and with dots
// ("com.harbel.vantio.Platform", as Java's class loaders do), from either form.
std::string SlashedName(std::string_view name);
std::string DottedName(std::string_view name);

// Null (with `error` set) when the text is not a descriptor the bridge carries.
std::optional<JavaType> ParseType(std::string_view descriptor, std::string* error);
std::optional<MethodSignature> ParseMethodSignature(std::string_view descriptor, std::string* error);

// Whether `value` can be passed where `type` is expected: exact primitive kinds, text or null for
// strings, an object or null for other references (text too where a String fits: Object,
// CharSequence, Comparable, Serializable), a matching array or null for arrays.
bool Accepts(const JavaType& type, const Value& value);
// Empty when every argument fits, else what is wrong ("argument 1: long expected, int given").
std::string CheckArguments(const MethodSignature& signature, std::span<const Value> args);
// Whether a result of `type` may be `value` (a back-end's or a script's answer).
bool IsResultOf(const JavaType& type, const Value& value);

}  // namespace java
