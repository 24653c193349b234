// What crosses the Java bridge: Java's null, the primitive types the client uses (boolean, int,
// long, double), strings, arrays of those, and references to Java objects.
//
// Strings are UTF-8 on this side and cross as UTF-16, so characters outside the Basic
// Multilingual Plane arrive whole; ill-formed UTF-8 and lone surrogates become U+FFFD.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace java {

struct Null {
    bool operator==(const Null&) const = default;
};

// A reference to a Java object, owned by the bridge that made it. Copies share the reference and
// the last copy releases it; that may happen on any thread. A default-constructed Object is null.
class Object {
public:
    // What a back-end keeps for one reference.
    class Impl {
    public:
        virtual ~Impl() = default;
    };

    Object() = default;
    explicit Object(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

    bool IsNull() const { return impl_ == nullptr; }
    explicit operator bool() const { return impl_ != nullptr; }
    // The back-end's view of the reference; null when the Object is null or from another back-end.
    template <class T>
    const T* As() const { return dynamic_cast<const T*>(impl_.get()); }
    // Same reference (not Java's equals).
    bool operator==(const Object& other) const { return impl_ == other.impl_; }

private:
    std::shared_ptr<const Impl> impl_;
};

// A class as the bridge found it: its binary name ("com/harbel/vantio/Platform") and a reference.
struct Class {
    std::string name;
    Object ref;
    bool IsNull() const { return name.empty(); }
};

using BooleanArray = std::vector<bool>;
using ByteArray = std::vector<std::int8_t>;
using IntArray = std::vector<std::int32_t>;
using LongArray = std::vector<std::int64_t>;
using DoubleArray = std::vector<double>;
using StringArray = std::vector<std::string>;  // a null element reads as ""

using ValueBase = std::variant<Null, bool, std::int32_t, std::int64_t, double, std::string, Object, BooleanArray,
                               ByteArray, IntArray, LongArray, DoubleArray, StringArray>;

// One argument or result. A Java int is std::int32_t and a long std::int64_t, and neither stands
// for the other: a call checks each argument against the method's descriptor.
struct Value : ValueBase {
    using ValueBase::ValueBase;
    Value() : ValueBase(Null{}) {}
    // A C string is text (never a boolean); a null pointer is Java's null.
    Value(const char* text) : ValueBase(text ? ValueBase(std::string(text)) : ValueBase(Null{})) {}
    Value(std::string_view text) : ValueBase(std::string(text)) {}

    const ValueBase& base() const { return *this; }
    bool IsNull() const { return std::holds_alternative<Null>(base()); }
    template <class T>
    bool Is() const { return std::holds_alternative<T>(base()); }
    template <class T>
    const T& Get() const { return std::get<T>(base()); }
};

// For logs and test messages: "int 7", "string \"abc\"", "null", "object", "int[3] {1, 2, 3}".
std::string Describe(const Value& value);
// The kind alone: "int", "string", "object", "int[]", ...
const char* KindName(const Value& value);
// Describe(value), so that test failures show values readably.
std::ostream& operator<<(std::ostream& out, const Value& value);

}  // namespace java
