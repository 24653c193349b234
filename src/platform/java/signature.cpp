#include "platform/java/signature.h"

#include <algorithm>

namespace java {
namespace {

// Reads one type at text[pos], moving pos past it.
std::optional<JavaType> ReadType(std::string_view text, std::size_t& pos, bool allowVoid, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<JavaType> {
        if (error) *error = std::move(why) + " in \"" + std::string(text) + "\"";
        return std::nullopt;
    };
    if (pos >= text.size()) return fail("missing type");
    const std::size_t start = pos;
    const char c = text[pos];
    auto done = [&](TypeKind kind) -> std::optional<JavaType> {
        return JavaType{kind, std::string(text.substr(start, pos - start))};
    };
    auto readClass = [&]() -> bool {  // pos at 'L'
        const std::size_t end = text.find(';', pos);
        if (end == std::string_view::npos || end == pos + 1) return false;
        pos = end + 1;
        return true;
    };
    switch (c) {
    case 'V':
        if (!allowVoid) return fail("void is not a value type");
        ++pos;
        return done(TypeKind::Void);
    case 'Z': ++pos; return done(TypeKind::Boolean);
    case 'I': ++pos; return done(TypeKind::Int);
    case 'J': ++pos; return done(TypeKind::Long);
    case 'D': ++pos; return done(TypeKind::Double);
    case 'L':
        if (!readClass()) return fail("unterminated class name");
        return done(text.substr(start, pos - start) == "Ljava/lang/String;" ? TypeKind::String : TypeKind::Object);
    case '[': {
        ++pos;
        if (pos >= text.size()) return fail("array without element type");
        switch (text[pos]) {
        case 'Z': ++pos; return done(TypeKind::BooleanArray);
        case 'B': ++pos; return done(TypeKind::ByteArray);
        case 'I': ++pos; return done(TypeKind::IntArray);
        case 'J': ++pos; return done(TypeKind::LongArray);
        case 'D': ++pos; return done(TypeKind::DoubleArray);
        case 'L':
            if (!readClass()) return fail("unterminated class name");
            return done(text.substr(start, pos - start) == "[Ljava/lang/String;" ? TypeKind::StringArray
                                                                                : TypeKind::ObjectArray);
        default: return fail("unsupported array type");
        }
    }
    default: return fail(std::string("unsupported type '") + c + "'");
    }
}

// Reference types a Java String can be passed as.
bool TakesString(std::string_view descriptor) {
    return descriptor == "Ljava/lang/Object;" || descriptor == "Ljava/lang/CharSequence;" ||
           descriptor == "Ljava/lang/Comparable;" || descriptor == "Ljava/io/Serializable;";
}

}  // namespace

std::string SlashedName(std::string_view name) {
    std::string s(name);
    std::replace(s.begin(), s.end(), '.', '/');
    return s;
}

std::string DottedName(std::string_view name) {
    std::string s(name);
    std::replace(s.begin(), s.end(), '/', '.');
    return s;
}

std::optional<JavaType> ParseType(std::string_view descriptor, std::string* error) {
    std::size_t pos = 0;
    auto type = ReadType(descriptor, pos, false, error);
    if (type && pos != descriptor.size()) {
        if (error) *error = "trailing characters in \"" + std::string(descriptor) + "\"";
        return std::nullopt;
    }
    return type;
}

std::optional<MethodSignature> ParseMethodSignature(std::string_view descriptor, std::string* error) {
    if (descriptor.empty() || descriptor[0] != '(') {
        if (error) *error = "a method descriptor starts with '(': \"" + std::string(descriptor) + "\"";
        return std::nullopt;
    }
    MethodSignature signature;
    std::size_t pos = 1;
    while (pos < descriptor.size() && descriptor[pos] != ')') {
        auto type = ReadType(descriptor, pos, false, error);
        if (!type) return std::nullopt;
        signature.parameters.push_back(std::move(*type));
    }
    if (pos >= descriptor.size()) {
        if (error) *error = "missing ')' in \"" + std::string(descriptor) + "\"";
        return std::nullopt;
    }
    ++pos;
    auto result = ReadType(descriptor, pos, true, error);
    if (!result) return std::nullopt;
    if (pos != descriptor.size()) {
        if (error) *error = "trailing characters in \"" + std::string(descriptor) + "\"";
        return std::nullopt;
    }
    signature.result = std::move(*result);
    return signature;
}

bool Accepts(const JavaType& type, const Value& value) {
    switch (type.kind) {
    case TypeKind::Void: return false;
    case TypeKind::Boolean: return value.Is<bool>();
    case TypeKind::Int: return value.Is<std::int32_t>();
    case TypeKind::Long: return value.Is<std::int64_t>();
    case TypeKind::Double: return value.Is<double>();
    case TypeKind::String: return value.IsNull() || value.Is<std::string>();
    case TypeKind::Object:
        return value.IsNull() || value.Is<Object>() || (value.Is<std::string>() && TakesString(type.descriptor));
    case TypeKind::ObjectArray: return value.IsNull() || value.Is<Object>();
    case TypeKind::BooleanArray: return value.IsNull() || value.Is<BooleanArray>();
    case TypeKind::ByteArray: return value.IsNull() || value.Is<ByteArray>();
    case TypeKind::IntArray: return value.IsNull() || value.Is<IntArray>();
    case TypeKind::LongArray: return value.IsNull() || value.Is<LongArray>();
    case TypeKind::DoubleArray: return value.IsNull() || value.Is<DoubleArray>();
    case TypeKind::StringArray: return value.IsNull() || value.Is<StringArray>();
    }
    return false;
}

std::string CheckArguments(const MethodSignature& signature, std::span<const Value> args) {
    if (args.size() != signature.parameters.size())
        return std::to_string(signature.parameters.size()) + " arguments expected, " + std::to_string(args.size()) +
               " given";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!Accepts(signature.parameters[i], args[i]))
            return "argument " + std::to_string(i + 1) + ": " + signature.parameters[i].descriptor + " expected, " +
                   KindName(args[i]) + " given";
    }
    return {};
}

bool IsResultOf(const JavaType& type, const Value& value) {
    if (type.kind == TypeKind::Void) return value.IsNull();
    // A reference result is an Object even when it is a String (the result type decides).
    if (type.kind == TypeKind::Object) return value.IsNull() || value.Is<Object>();
    return Accepts(type, value);
}

}  // namespace java
