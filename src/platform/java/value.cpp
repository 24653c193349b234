#include "platform/java/value.h"

#include <ostream>
#include <type_traits>

namespace java {

const char* KindName(const Value& value) {
    return std::visit(
        [](const auto& v) -> const char* {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) return "null";
            else if constexpr (std::is_same_v<T, bool>) return "boolean";
            else if constexpr (std::is_same_v<T, std::int32_t>) return "int";
            else if constexpr (std::is_same_v<T, std::int64_t>) return "long";
            else if constexpr (std::is_same_v<T, double>) return "double";
            else if constexpr (std::is_same_v<T, std::string>) return "string";
            else if constexpr (std::is_same_v<T, Object>) return "object";
            else if constexpr (std::is_same_v<T, BooleanArray>) return "boolean[]";
            else if constexpr (std::is_same_v<T, ByteArray>) return "byte[]";
            else if constexpr (std::is_same_v<T, IntArray>) return "int[]";
            else if constexpr (std::is_same_v<T, LongArray>) return "long[]";
            else if constexpr (std::is_same_v<T, DoubleArray>) return "double[]";
            else return "string[]";
        },
        value.base());
}

std::string Describe(const Value& value) {
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) return "null";
            else if constexpr (std::is_same_v<T, bool>) return v ? "boolean true" : "boolean false";
            else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>)
                return std::string(KindName(value)) + " " + std::to_string(v);
            else if constexpr (std::is_same_v<T, double>) return "double " + std::to_string(v);
            else if constexpr (std::is_same_v<T, std::string>) return "string \"" + v + "\"";
            else if constexpr (std::is_same_v<T, Object>) return v.IsNull() ? "null" : "object";
            else {
                // "int[3] {1, 2, 3}", at most eight elements shown.
                std::string kind = KindName(value);
                kind.insert(kind.size() - 1, std::to_string(v.size()));
                kind += " {";
                for (std::size_t i = 0; i < v.size() && i < 8; ++i) {
                    if (i) kind += ", ";
                    if constexpr (std::is_same_v<T, StringArray>) kind += "\"" + v[i] + "\"";
                    else if constexpr (std::is_same_v<T, BooleanArray>) kind += v[i] ? "true" : "false";
                    else kind += std::to_string(v[i]);
                }
                if (v.size() > 8) kind += ", ...";
                return kind + "}";
            }
        },
        value.base());
}

std::ostream& operator<<(std::ostream& out, const Value& value) { return out << Describe(value); }

}  // namespace java
