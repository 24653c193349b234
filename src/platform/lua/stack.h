// Conversions between C++ values and the Lua stack.
//
// Converter<T> describes one C++ type: Check (may the value at an index become a T, for overload
// selection), Get (convert, throwing detail::ArgError when it cannot) and Push (never raises a Lua
// error; may throw C++ exceptions, which the boundary turns into Lua errors). Other layers add
// converters by specialising lua::Converter (for instance for their callback types).
//
// Conversion rules:
// - Integers cross exactly. A Lua integer outside the parameter's range, a float with a fraction
//   ("number has no integer representation") and non-numbers are refused. 64-bit unsigned values
//   travel as the two's-complement bit pattern of a Lua integer, so every uint64 round-trips.
// - Floats accept any number; booleans accept only booleans; strings accept only strings (no
//   number coercion). Byte arrays (std::vector<uint8_t>, std::span<const uint8_t>) are Lua
//   strings.
// - std::optional<T> accepts nil and missing arguments; std::vector<T> is a Lua array;
//   std::map<std::string, T> a table with string keys.
// - Bound classes (see binding.h): T* and T& are references (weak handles for engine objects, one
//   userdata per object); T by value is a copy (a value box for value types, an owned object
//   otherwise); std::unique_ptr<T> hands ownership to Lua; std::shared_ptr<T> shares it.
// - Lua functions become lua::Function or std::function<R(A...)>; lua::Value holds anything.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/lua/class_info.h"
#include "platform/lua/core.h"
#include "platform/lua/lua_exception.h"
#include "platform/lua/value.h"

namespace lua {

// The primary template marks "no converter": class types without one are bound classes.
template <class T, class Enable = void>
struct Converter {
    // BoundClass looks for this name, so a specialisation must leave it out; one that declared it
    // would have its class treated as bound.
    static constexpr bool IS_DEFAULT = true;
};

namespace detail {
// Class types that the binding layer handles itself (never bound classes).
template <class T> struct IsHandledTemplate : std::false_type {};
// Matches a unique_ptr with any deleter, so one with a custom deleter is not mistaken for a bound
// class either.
template <class T, class D> struct IsHandledTemplate<std::unique_ptr<T, D>> : std::true_type {};
template <class T> struct IsHandledTemplate<std::shared_ptr<T>> : std::true_type {};
template <class... T> struct IsHandledTemplate<std::tuple<T...>> : std::true_type {};
}  // namespace detail

// A Converter specialisation has to be visible before this concept is first tested with its class,
// because the answer for a type must stay the same throughout the program.
template <class T>
concept BoundClass = std::is_class_v<T> && !detail::IsHandledTemplate<T>::value && requires { Converter<T>::IS_DEFAULT; };

// Pushes any callable as a Lua function (defined in function.h).
template <class F>
void PushFunction(lua_State* L, F&& f);

namespace detail {

// The box is tried first so that a bound object is reported by its class name rather than as plain
// userdata. A missing argument reads "no value", which keeps it apart from an explicit nil.
inline std::string TypeNameOf(lua_State* L, int idx) {
    if (const Box* box = ToBox(L, idx)) return box->cls->name;
    return lua_type(L, idx) == LUA_TNONE ? "no value" : luaL_typename(L, idx);
}

// Being noreturn lets callers go on without a return or break after it. With "string" as what and
// a boolean at index 2, the error is for argument 2 and says "string expected, got boolean".
[[noreturn]] inline void Expected(lua_State* L, int idx, const char* what) {
    throw ArgError(idx, std::string(what) + " expected, got " + TypeNameOf(L, idx));
}

// Keeps the reasons for a refusal apart so that GetInteger can word its error, while Check only
// compares with Ok.
enum class IntStatus { Ok, NotNumber, Fraction, Range };

// Writes out only on Ok. The type test comes first because lua_tonumber would also accept numeric
// strings. For uint8_t, 255 and 2.0 pass, 2.5 gives Fraction, 256 and -1 give Range, and "7" gives
// NotNumber.
template <class T>
IntStatus ToInteger(lua_State* L, int idx, T& out) {
    if (lua_type(L, idx) != LUA_TNUMBER) return IntStatus::NotNumber;
    // True for 64-bit unsigned types, whose upper half does not fit lua_Integer. For them a Lua
    // integer is taken bit for bit: -1 becomes 18446744073709551615, with no range test.
    constexpr bool BITS = std::is_unsigned_v<T> && sizeof(T) == sizeof(lua_Integer);
    lua_Integer v = 0;
    if (lua_isinteger(L, idx)) {
        v = lua_tointeger(L, idx);
        if constexpr (BITS) {
            out = static_cast<T>(v);
            return IntStatus::Ok;
        }
    } else {
        const lua_Number d = lua_tonumber(L, idx);
        // NaN is reported as having no integer form. Infinity passes this line and is refused by
        // the range tests below.
        if (std::isnan(d) || (std::isfinite(d) && std::floor(d) != d)) return IntStatus::Fraction;
        if constexpr (BITS) {
            // The upper limit is 2^64, which a double holds exactly, and is excluded, so the cast
            // stays defined. A negative float is out of range even though a negative integer is
            // accepted as a bit pattern: -1 converts, -1.0 does not.
            if (!(d >= 0.0 && d < 18446744073709551616.0)) return IntStatus::Range;
            out = static_cast<T>(d);
            return IntStatus::Ok;
        }
        // The limits are -2^63, included, and 2^63, excluded. The largest lua_Integer has no exact
        // double and would round up to 2^63, so comparing against it would let an undefined cast
        // through.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return IntStatus::Range;
        v = static_cast<lua_Integer>(d);
    }
    if constexpr (!BITS) {
        if constexpr (std::is_signed_v<T>) {
            if (v < static_cast<lua_Integer>(std::numeric_limits<T>::min()) ||
                v > static_cast<lua_Integer>(std::numeric_limits<T>::max()))
                return IntStatus::Range;
        } else {
            // Unsigned types of other widths than lua_Integer get here. For uint16_t, 65535 passes
            // and 65536 is refused.
            if (v < 0 || static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return IntStatus::Range;
        }
        out = static_cast<T>(v);
    }
    return IntStatus::Ok;
}

// Range leaves the switch for the throw at the end; the other cases return or throw where they
// stand, so none falls into the next.
template <class T>
T GetInteger(lua_State* L, int idx) {
    T out{};
    switch (ToInteger(L, idx, out)) {
        case IntStatus::Ok: return out;
        case IntStatus::NotNumber: Expected(L, idx, "number");
        case IntStatus::Fraction: throw ArgError(idx, "number has no integer representation");
        case IntStatus::Range: break;
    }
    throw ArgError(idx, "number out of range");
}

// Relies on LUA_TNONE (-1) and LUA_TNIL (0) being the two lowest type codes.
inline bool IsNone(lua_State* L, int idx) { return lua_type(L, idx) <= LUA_TNIL; }  // none or nil

}  // namespace detail

// --- scalars -------------------------------------------------------------------------------------

template <class T>
struct Converter<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    // Runs the same conversion as Get, so the two cannot disagree. 300 fails the check for uint8_t
    // but passes for int, which lets overload selection tell them apart by value.
    static bool Check(lua_State* L, int idx) {
        T out{};
        return detail::ToInteger(L, idx, out) == detail::IntStatus::Ok;
    }
    static T Get(lua_State* L, int idx) { return detail::GetInteger<T>(L, idx); }
    // A uint64 above the lua_Integer maximum arrives in Lua as a negative number; ToInteger turns
    // the same bits back into the original value.
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
};

// The range is that of the underlying type, not of the named enumerators. With a uint8_t base, 200
// converts even if no enumerator has that value, so code that switches on the result must expect
// unnamed values.
template <class T>
struct Converter<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static bool Check(lua_State* L, int idx) { return Converter<U>::Check(L, idx); }
    static T Get(lua_State* L, int idx) { return static_cast<T>(detail::GetInteger<U>(L, idx)); }
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(static_cast<U>(v))); }
};

template <class T>
struct Converter<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static bool Check(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
    static T Get(lua_State* L, int idx) {
        // lua_tonumber would also convert a string such as "1.5", so the type is tested first. Lua
        // integers are accepted and rounded to the nearest representable value when they are too
        // large to be exact.
        if (lua_type(L, idx) != LUA_TNUMBER) detail::Expected(L, idx, "number");
        return static_cast<T>(lua_tonumber(L, idx));
    }
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

template <>
struct Converter<bool> {
    static bool Check(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int idx) {
        // lua_toboolean counts everything except nil and false as true, so without this test 0 and
        // "" would convert to true.
        if (lua_type(L, idx) != LUA_TBOOLEAN) detail::Expected(L, idx, "boolean");
        return lua_toboolean(L, idx) != 0;
    }
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
};

template <>
struct Converter<std::nullptr_t> {
    static bool Check(lua_State* L, int idx) { return detail::IsNone(L, idx); }
    // Returns without reading the stack; it is Check that requires nil or a missing argument.
    static std::nullptr_t Get(lua_State*, int) { return nullptr; }
    static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
};

// --- strings and bytes ---------------------------------------------------------------------------

template <>
struct Converter<std::string_view> {
    static bool Check(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
    // A view of the Lua string, valid while the value stays on the stack (during the call).
    static std::string_view Get(lua_State* L, int idx) {
        // This test must precede lua_tolstring, which rewrites a number in its stack slot as a
        // string. That would change the caller's argument and could upset a lua_next traversal
        // when the slot holds a key.
        if (lua_type(L, idx) != LUA_TSTRING) detail::Expected(L, idx, "string");
        std::size_t len = 0;
        // The length is fetched as well, so strings with embedded zero bytes come through whole.
        const char* s = lua_tolstring(L, idx, &len);
        return {s, len};
    }
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Converter<std::string> {
    static bool Check(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
    static std::string Get(lua_State* L, int idx) { return std::string(Converter<std::string_view>::Get(L, idx)); }
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Converter<const char*> {
    static bool Check(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
    // Points at the Lua string's own bytes, with the same lifetime as the string_view above. Lua
    // ends its strings with a zero, but an embedded zero cuts the text short for code that reads
    // it as a C string.
    static const char* Get(lua_State* L, int idx) { return Converter<std::string_view>::Get(L, idx).data(); }
    static void Push(lua_State* L, const char* v) {
        if (v) lua_pushstring(L, v);
        else lua_pushnil(L);
    }
};

template <>
struct Converter<std::vector<std::uint8_t>> {
    static bool Check(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
    static std::vector<std::uint8_t> Get(lua_State* L, int idx) {
        const std::string_view s = Converter<std::string_view>::Get(L, idx);
        return std::vector<std::uint8_t>(s.begin(), s.end());
    }
    static void Push(lua_State* L, const std::vector<std::uint8_t>& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
};

template <>
struct Converter<std::span<const std::uint8_t>> {
    static bool Check(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
    // Borrows the Lua string's bytes without copying, so a callee that keeps the data after the
    // call has to copy it; the vector converter above already does.
    static std::span<const std::uint8_t> Get(lua_State* L, int idx) {
        const std::string_view s = Converter<std::string_view>::Get(L, idx);
        return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
    }
    static void Push(lua_State* L, std::span<const std::uint8_t> v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
};

template <>
struct Converter<lua_CFunction> {
    static bool Check(lua_State* L, int idx) { return lua_iscfunction(L, idx) != 0; }
    // Only the bare function pointer is returned. The upvalues of a C closure are not part of it,
    // so pushing the pointer back gives a function without them.
    static lua_CFunction Get(lua_State* L, int idx) {
        if (!lua_iscfunction(L, idx)) detail::Expected(L, idx, "C function");
        return lua_tocfunction(L, idx);
    }
    static void Push(lua_State* L, lua_CFunction f) { lua_pushcfunction(L, f); }
};

// --- held Lua values -----------------------------------------------------------------------------

template <>
struct Converter<Value> {
    static bool Check(lua_State*, int) { return true; }
    static Value Get(lua_State* L, int idx) { return Value::FromStack(L, idx); }
    static void Push(lua_State* L, const Value& v) { v.Push(L); }
};

template <>
struct Converter<Table> {
    // Nil and a missing argument pass and become an empty Table, so a Table parameter is optional
    // by itself. A callee that needs a real table must test IsNil.
    static bool Check(lua_State* L, int idx) { return detail::IsNone(L, idx) || lua_type(L, idx) == LUA_TTABLE; }
    static Table Get(lua_State* L, int idx) {
        if (detail::IsNone(L, idx)) return {};
        if (lua_type(L, idx) != LUA_TTABLE) detail::Expected(L, idx, "table");
        return Table(Value::FromStack(L, idx));
    }
    static void Push(lua_State* L, const Table& v) { v.Push(L); }
};

template <>
struct Converter<Function> {
    // Treats nil as the Table converter does. Otherwise only real functions pass: a table with a
    // __call metamethod is refused here.
    static bool Check(lua_State* L, int idx) { return detail::IsNone(L, idx) || lua_type(L, idx) == LUA_TFUNCTION; }
    static Function Get(lua_State* L, int idx) {
        if (detail::IsNone(L, idx)) return {};
        if (lua_type(L, idx) != LUA_TFUNCTION) detail::Expected(L, idx, "function");
        return Function(Value::FromStack(L, idx));
    }
    static void Push(lua_State* L, const Function& v) { v.Push(L); }
};

template <>
struct Converter<Variant> {
    static bool Check(lua_State*, int) { return true; }
    static Variant Get(lua_State* L, int idx) {
        // Integer and float subtypes stay apart: 3 becomes an int64 and 3.0 a double. Strings are
        // copied, while tables, functions and userdata are kept as a Value that refers to the Lua
        // object.
        switch (lua_type(L, idx)) {
            case LUA_TNONE:
            case LUA_TNIL: return std::monostate{};
            case LUA_TBOOLEAN: return lua_toboolean(L, idx) != 0;
            case LUA_TNUMBER:
                if (lua_isinteger(L, idx)) return static_cast<std::int64_t>(lua_tointeger(L, idx));
                return static_cast<double>(lua_tonumber(L, idx));
            case LUA_TSTRING: return Converter<std::string>::Get(L, idx);
            default: return Value::FromStack(L, idx);
        }
    }
    static void Push(lua_State* L, const Variant& v) {
        std::visit([L](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            // monostate has no push of its own in Converter, so it is handled before the generic
            // call.
            if constexpr (std::is_same_v<X, std::monostate>) lua_pushnil(L);
            else Converter<X>::Push(L, x);
        }, v);
    }
};

// --- generic dispatch (bound classes or converters) ---------------------------------------------

namespace detail {

template <class T> struct IsUniquePtr : std::false_type {};
template <class T> struct IsUniquePtr<std::unique_ptr<T>> : std::true_type { using Element = T; };
template <class T> struct IsSharedPtr : std::false_type {};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type { using Element = T; };
template <class T> struct IsTuple : std::false_type {};
template <class... T> struct IsTuple<std::tuple<T...>> : std::true_type {};

// True for pointers to bound classes only, so const char* still goes to its converter. Class drops
// const, hence const C* and C* lead to the same ClassInfo.
template <class T> struct BoundPointer : std::false_type {};
template <class T> requires BoundClass<std::remove_cv_t<T>> struct BoundPointer<T*> : std::true_type {
    using Class = std::remove_cv_t<T>;
};

// For a polymorphic class the cast yields the address of the complete object. Pointers to two
// different bases of one object then share an identity, where their raw addresses could differ.
template <class C>
const void* IdentityOf(const C* p) {
    if constexpr (std::is_polymorphic_v<C>) return dynamic_cast<const void*>(p);
    else return p;
}

template <class C>
void PushCopy(lua_State* L, const C& value);

// A reference to a bound object (nil for null). Objects of value types are copied.
template <class C>
void PushPointer(lua_State* L, const C* p) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    const ClassInfo* cls = &InfoOf<C>();
    void* ptr = const_cast<C*>(p);
    const void* identity = IdentityOf(p);
    if constexpr (std::is_polymorphic_v<C>) {
        // Push with the most derived bound class, so scripts see the object's real members.
        if (const ClassInfo* dyn = FindDynamicType(typeid(*p)); dyn && dyn != cls && Derives(dyn, cls)) {
            cls = dyn;
            // The address must change together with the class. Under multiple inheritance the C
            // part may sit at an offset inside the object, while identity is where the most
            // derived object begins.
            ptr = const_cast<void*>(identity);
        }
    }
    if (cls->isValue) {
        void* storage = nullptr;
        Box* box = PushValueBox(L, *cls, &storage);
        // Copies through the class record and not with C's copy constructor, because cls may by
        // now be a class derived from C and a copy as C would slice it.
        cls->copyValue(storage, ptr);
        // Set last, so a copy that throws never marks the box as holding a constructed object. The
        // other value boxes below keep the same order.
        box->live = true;
        return;
    }
    PushReference(L, ptr, *cls, identity, LifeOwner(p));
}

// Copies as the static type C: an object of a derived class passed by reference is sliced, unlike
// in PushPointer.
template <class C>
void PushCopy(lua_State* L, const C& value) {
    const ClassInfo& cls = InfoOf<C>();
    if (cls.isValue) {
        void* storage = nullptr;
        Box* box = PushValueBox(L, cls, &storage);
        new (storage) C(value);
        box->live = true;
        return;
    }
    if constexpr (std::is_copy_constructible_v<C>) {
        auto owned = std::make_unique<C>(value);
        // The unique_ptr keeps ownership until PushOwned has returned. If that throws, the copy is
        // deleted here; releasing first would leak it. PushMoved and PushUnique hand over in the
        // same order.
        PushOwned(L, owned.get(), cls, IdentityOf(owned.get()));
        owned.release();
    } else {
        throw BindingError("class " + cls.name + " cannot be copied into Lua");
    }
}

// Takes the content of value and leaves it moved from. C has to be a plain class type: an lvalue
// argument would deduce a reference, which make_unique and placement new cannot build.
template <class C>
void PushMoved(lua_State* L, C&& value) {
    const ClassInfo& cls = InfoOf<C>();
    if (cls.isValue) {
        void* storage = nullptr;
        Box* box = PushValueBox(L, cls, &storage);
        new (storage) C(std::move(value));
        box->live = true;
        return;
    }
    auto owned = std::make_unique<C>(std::move(value));
    PushOwned(L, owned.get(), cls, IdentityOf(owned.get()));
    owned.release();
}

template <class C>
void PushUnique(lua_State* L, std::unique_ptr<C> p) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    // The compile-time test keeps PushCopy from being instantiated for classes without a copy
    // constructor, where its placement copy would not compile. A value type is copied into its box
    // and the original is deleted when p goes out of scope.
    if constexpr (std::is_copy_constructible_v<C>) {
        if (InfoOf<C>().isValue) {  // value types always live in their own box
            PushCopy<C>(L, *p);
            return;
        }
    }
    PushOwned(L, p.get(), InfoOf<C>(), IdentityOf(p.get()));
    p.release();
}

template <class C>
void PushSharedPtr(lua_State* L, const std::shared_ptr<C>& p) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    using M = std::remove_cv_t<C>;
    M* raw = const_cast<M*>(p.get());
    // The shared_ptr<void> shares p's control block, so the object lives as long as either side
    // holds it and is destroyed by its original deleter. The class passed on is the declared one;
    // PushPointer's search for the dynamic type is not made here.
    PushShared(L, std::const_pointer_cast<void>(std::static_pointer_cast<const void>(p)), raw, InfoOf<M>(), IdentityOf(raw));
}

}  // namespace detail

// Pushes a C++ value (arguments of calls into Lua, container elements): class objects by value
// are copied, pointers are references.
template <class T>
void PushValue(lua_State* L, const T& v) {
    using D = std::remove_cvref_t<T>;
    // The order of the branches matters: pointers and shared_ptr are taken out before the class
    // and converter cases. There is no unique_ptr branch, as v is const and ownership could not be
    // moved out of it.
    if constexpr (detail::BoundPointer<D>::value) {
        detail::PushPointer(L, v);
    } else if constexpr (detail::IsSharedPtr<D>::value) {
        detail::PushSharedPtr(L, v);
    } else if constexpr (BoundClass<D>) {
        detail::PushCopy<D>(L, v);
    } else if constexpr (std::is_array_v<D>) {
        // "abc" gives D as char[4], which has no converter; here it decays to const char* and is
        // read up to its first zero.
        Converter<const char*>::Push(L, v);  // string literals
    } else {
        Converter<D>::Push(L, v);
    }
}

// Checks / converts the value at idx to T (bound pointers accept nil).
template <class T>
bool CheckValue(lua_State* L, int idx) {
    if constexpr (detail::BoundPointer<T>::value) {
        return detail::IsObject(L, idx, detail::InfoOf<typename detail::BoundPointer<T>::Class>(), true);
    } else if constexpr (BoundClass<T>) {
        // The last argument says whether nil is acceptable. It is false here because GetValue
        // dereferences the object for by-value types, and true for pointers, where nil becomes a
        // null pointer.
        return detail::IsObject(L, idx, detail::InfoOf<T>(), false);
    } else {
        return Converter<T>::Check(L, idx);
    }
}

template <class T>
T GetValue(lua_State* L, int idx) {
    // Converters push onto the stack while they still read idx. A relative -1 would then name the
    // wrong slot, so it is made absolute first; the containers below depend on this when they are
    // nested.
    idx = lua_absindex(L, idx);
    if constexpr (detail::BoundPointer<T>::value) {
        using C = typename detail::BoundPointer<T>::Class;
        // A cast from void* adjusts nothing, so ToObject has to return the address of the C part
        // of the object already.
        return static_cast<C*>(detail::ToObject(L, idx, detail::InfoOf<C>(), true));
    } else if constexpr (BoundClass<T>) {
        return *static_cast<T*>(detail::ToObject(L, idx, detail::InfoOf<T>(), false));
    } else {
        return Converter<T>::Get(L, idx);
    }
}

// --- containers ----------------------------------------------------------------------------------

template <class T>
struct Converter<std::optional<T>> {
    static bool Check(lua_State* L, int idx) { return detail::IsNone(L, idx) || CheckValue<T>(L, idx); }
    static std::optional<T> Get(lua_State* L, int idx) {
        // Nil is tested before T sees it, so an optional of a bound pointer becomes nullopt and
        // not an engaged null pointer.
        if (detail::IsNone(L, idx)) return std::nullopt;
        return GetValue<T>(L, idx);
    }
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v) PushValue(L, *v);
        else lua_pushnil(L);
    }
};

template <class T>
struct Converter<std::vector<T>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
    // Looks at the table alone, not at its elements. Overloads that differ only in element type
    // both pass, and a wrong element shows up as an error from Get. The map converter does the
    // same.
    static bool Check(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
    static std::vector<T> Get(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TTABLE) detail::Expected(L, idx, "table");
        detail::EnsureStack(L, 2);
        // Raw length and raw reads run no metamethods, so no Lua code can change the table during
        // the loop. A nil inside 1..n is converted like any other element: an error for int, a
        // null pointer for a bound pointer.
        const lua_Unsigned n = lua_rawlen(L, idx);
        std::vector<T> out;
        out.reserve(static_cast<std::size_t>(n));
        for (lua_Unsigned i = 1; i <= n; ++i) {
            lua_rawgeti(L, idx, static_cast<lua_Integer>(i));
            try {
                out.push_back(GetValue<T>(L, -1));
            } catch (const detail::ArgError& e) {
                // Pops the element so the stack is level again, then blames the container's own
                // index, since the element's slot means nothing to the caller. {1, "x"} as a
                // vector of int gives "element 2: number expected, got string".
                lua_pop(L, 1);
                throw detail::ArgError(idx, "element " + std::to_string(i) + ": " + e.detail);
            }
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, const std::vector<T>& v) {
        detail::EnsureStack(L, 3);
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (std::size_t i = 0; i < v.size(); ++i) {
            PushValue(L, v[i]);
            // Pops the value and stores it one higher, as Lua arrays start at 1. An element pushed
            // as nil leaves a hole, so the length Lua reports may be smaller than v.size().
            lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
        }
    }
};

template <class T>
struct Converter<std::map<std::string, T>> {
    static bool Check(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
    static std::map<std::string, T> Get(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TTABLE) detail::Expected(L, idx, "table");
        detail::EnsureStack(L, 3);
        std::map<std::string, T> out;
        lua_pushnil(L);
        while (lua_next(L, idx) != 0) {  // stack: key, value
            // One key of another type refuses the whole table: {a = 1, 5} fails because of the key
            // 1. Both key and value are popped before throwing, as the traversal is abandoned.
            if (lua_type(L, -2) != LUA_TSTRING) {
                lua_pop(L, 2);
                throw detail::ArgError(idx, "table with string keys expected");
            }
            try {
                out.insert_or_assign(Converter<std::string>::Get(L, -2), GetValue<T>(L, -1));
            } catch (const detail::ArgError& e) {
                lua_pop(L, 2);
                throw detail::ArgError(idx, "field: " + e.detail);
            }
            // Removes the value only; lua_next needs the key on top to find the next entry.
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, const std::map<std::string, T>& v) {
        detail::EnsureStack(L, 4);
        lua_createtable(L, 0, static_cast<int>(v.size()));
        for (const auto& [key, value] : v) {
            lua_pushlstring(L, key.data(), key.size());
            PushValue(L, value);
            // Pops key and value. A value pushed as nil creates no entry, so that key is missing
            // from the table.
            lua_rawset(L, -3);
        }
    }
};

template <class R, class... A>
struct Converter<std::function<R(A...)>> {
    static bool Check(lua_State* L, int idx) { return Converter<Function>::Check(L, idx); }
    static std::function<R(A...)> Get(lua_State* L, int idx) {
        Function f = Converter<Function>::Get(L, idx);
        // An empty std::function lets the host test for a missing callback; a wrapper around an
        // empty Function would throw when called.
        if (f.IsNil()) return {};
        // The lambda holds its own copy of f, so the Lua function stays referenced as long as a
        // copy of the std::function exists. After the state closes, calls return R{}.
        return [f](A... args) -> R { return f.template Call<R>(args...); };
    }
    static void Push(lua_State* L, const std::function<R(A...)>& fn) {
        if (!fn) lua_pushnil(L);
        else PushFunction(L, fn);
    }
};

// --- template members of the held values ---------------------------------------------------------

namespace detail {

// Converts a result of a call into Lua; a mismatch is a LuaException.
template <class R>
R GetResult(lua_State* L, int idx) {
    try {
        return GetValue<R>(L, idx);
    } catch (const ArgError& e) {
        throw LuaException("bad result (" + e.detail + ")");
    }
}

int GetTableThunk(lua_State* L);  // t[k] with metamethods: (t, k) -> v
int SetTableThunk(lua_State* L);  // t[k] = v with metamethods: (t, k, v)

}  // namespace detail

template <class T>
T Value::As() const {
    detail::EnvCore* core = LiveCore();
    // An empty value and one whose state has closed both end here, so As<int>() gives 0 without
    // entering Lua.
    if (!core) return T{};
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 2);
    Push(L);
    return detail::GetResult<T>(L, -1);
}

namespace detail {
// Stack slots a CallBatch reserves above its handler.
constexpr int BATCH_STACK = 16;
// Arguments whose push cannot throw: calls with only these skip the stack bookkeeping.
template <class T>
constexpr bool SIMPLE_PUSH = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
                             std::is_same_v<T, std::string_view> || std::is_same_v<T, const char*>;
}  // namespace detail

// The per-frame path of the Lua host goes through here once per registered callback: keep it to
// the C-API calls a hand-written call needs, plus the traceback handler.
template <class R, class... A>
R Function::Call(const A&... args) const {
    // Must come before the LiveCore test, which is null in both cases: a Function that never held
    // anything throws, while one whose state has closed quietly returns R{}.
    if (!m_cell) throw LuaException("attempt to call a nil value");
    detail::EnvCore* core = LiveCore();
    if (!core) {
        if constexpr (std::is_void_v<R>) return;
        else return R{};
    }
    lua_State* L = core->L;
    constexpr int NARGS = static_cast<int>(sizeof...(A));
    constexpr int NRESULTS = std::is_void_v<R> ? 0 : 1;
    // The fast path has no cleanup for a push that throws, so it is limited to simple arguments.
    // It reuses the batch's handler and reserved slots, and with 16 slots it takes up to 14
    // arguments. The depth and top tests below send calls from a nested frame, or with anything
    // above the handler, to the normal path.
    if constexpr ((detail::SIMPLE_PUSH<std::decay_t<A>> && ...) && NARGS + 2 <= detail::BATCH_STACK) {
        // Called directly from the frame of a CallBatch, with the stack as it left it.
        if (core->batchDepth == core->depth && lua_gettop(L) == core->batchHandler) {
            detail::CallGuard guard(core);
            lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
            (PushValue(L, args), ...);
            const int status = lua_pcall(L, NARGS, NRESULTS, core->batchHandler);
            if (status != LUA_OK) {
                std::string text = detail::ErrorText(L, status);
                // A failed lua_pcall replaces function and arguments with one message. The handler
                // underneath belongs to the batch and must stay for its next call.
                lua_pop(L, 1);
                throw LuaException(text);
            }
            if constexpr (!std::is_void_v<R>) {
                detail::StackRestore restore(L, -1);
                return detail::GetResult<R>(L, -1);
            } else {
                return;
            }
        }
    }
    detail::CallGuard guard(core);  // first: ends after everything below
    detail::EnsureStack(L, NARGS + 4);
    if constexpr ((detail::SIMPLE_PUSH<std::decay_t<A>> && ...)) {
        lua_pushcfunction(L, &detail::MessageHandler);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
        (PushValue(L, args), ...);
        // The stack holds handler, function, arguments, so the handler is NARGS + 2 slots from the
        // top: -4 for two arguments.
        const int status = lua_pcall(L, NARGS, NRESULTS, -(NARGS + 2));
        if (status != LUA_OK) {
            std::string text = detail::ErrorText(L, status);
            lua_pop(L, 2);  // message, handler
            throw LuaException(text);
        }
        if constexpr (std::is_void_v<R>) {
            lua_pop(L, 1);  // handler
        } else {
            // Clears both slots even when the conversion throws. They are gone before the caller
            // sees the result, so R should own its data: std::string rather than string_view.
            detail::StackRestore restore(L, -2);  // result, handler
            return detail::GetResult<R>(L, -1);
        }
    } else {
        // Pushing bound objects or containers can throw halfway through the arguments. This is
        // created before the first push so that whatever was pushed by then is removed.
        detail::StackRestore restore(L);
        lua_pushcfunction(L, &detail::MessageHandler);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
        (PushValue(L, args), ...);
        const int status = lua_pcall(L, NARGS, NRESULTS, restore.top() + 1);
        if (status != LUA_OK) detail::ThrowLuaError(L, status);
        if constexpr (!std::is_void_v<R>) return detail::GetResult<R>(L, -1);
    }
}

// The lookup runs inside a protected call because an __index metamethod may raise. An absent key
// yields nil, which must still convert: Get<int> throws, Get<std::optional<int>> gives nullopt.
// Only a dead or empty table gives T{}.
template <class T, class K>
T Table::Get(const K& key) const {
    detail::EnvCore* core = LiveCore();
    if (!core) return T{};
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 4);
    lua_pushcfunction(L, &detail::GetTableThunk);
    Push(L);
    PushValue(L, key);
    detail::ProtectedCall(L, 2, 1);
    return detail::GetResult<T>(L, -1);
}

template <class K, class V>
void Table::Set(const K& key, const V& value) const {
    detail::EnvCore* core = LiveCore();
    if (!core) return;
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 5);
    // The function goes first, followed by table, key and value as its three arguments; the
    // assignment itself happens inside the thunk, where a failing __newindex is caught.
    lua_pushcfunction(L, &detail::SetTableThunk);
    Push(L);
    PushValue(L, key);
    PushValue(L, value);
    detail::ProtectedCall(L, 3, 0);
}

template <class T, class K>
T Table::RawGet(const K& key) const {
    detail::EnvCore* core = LiveCore();
    if (!core) return T{};
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 3);
    Push(L);
    PushValue(L, key);
    // A raw read runs no metamethod, so it needs no protected call. It does need a real table, and
    // Table's constructor does not check the type of the Value it is given.
    lua_rawget(L, -2);
    return detail::GetResult<T>(L, -1);
}

template <class K, class V>
void Table::RawSet(const K& key, const V& value) const {
    detail::EnvCore* core = LiveCore();
    if (!core) return;
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 4);
    Push(L);
    PushValue(L, key);
    // lua_rawset raises an error for these keys, and outside a protected call that would end in
    // Lua's panic handler. A nil key can come from an empty optional or a null pointer.
    if (lua_isnil(L, -1) || (lua_type(L, -1) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -1))))
        throw LuaException("table index is nil or NaN");
    PushValue(L, value);
    lua_rawset(L, -3);
}

}  // namespace lua

#include "platform/lua/function.h"
