// Exposing host classes to scripts.
//
// A binder function describes classes, enumerations and functions for one Lua state:
//
//   void BindLuaManager(lua::Binder& b) {
//       b.Class<LuaManager>("LuaManager")
//           .Base<engine::Behaviour>()                    // bound before; members are inherited
//           .StaticProperty("Instance", &LuaManager::Instance)
//           .Property("Initialized", &LuaManager::Initialized)
//           .Method("RegisterUpdate", &LuaManager::RegisterUpdate)
//           .Method("Find", &LuaManager::Find1)           // a second Method of the same
//           .Method("Find", &LuaManager::Find2);          //   name adds an overload
//   }
//
// What scripts see: the class table at its dotted name ("NetLib.HttpRequest" lives in the global
// table NetLib, created on demand), with static functions, static properties and constants;
// calling the class table runs a constructor; instance methods are also reachable through it
// (Class.Method(obj, ...)); instances have methods (obj:Method()), properties and fields
// (obj.name, obj.name = v). Reading an unknown member gives nil; setting one, or a read-only
// property, is an error; class tables cannot be changed by scripts. Enumerations are read-only
// tables of integers (pairs() lists them).
//
// b.Alias("NetLibManager", "NetLib.NetLibManager") gives a bound class a second name (the same
// class table). Each state keeps a record of what was bound, which binding_catalog.h reads back
// as a listing and as editor annotations.
//
// Environments run the binders when they are created (see LuaEnv and Bindings). Bind a base class
// before the classes derived from it. Main thread only.
#pragma once

#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/lua/function.h"
#include "platform/lua/stack.h"

namespace lua {

namespace detail {

// Slots of the per-state class record (the instance metatable, kept in the registry).
enum ClassSlot : int {
    MEMBERS = 1, GETTERS = 2, SETTERS = 3, CLASS_TABLE = 4, STATIC_GETTERS = 5, STATIC_SETTERS = 6, STATICS = 7
};

// Creates (or finds) the per-state record of a class. Stack unchanged.
void EnsureClassRecord(lua_State* L, ClassInfo& info);
// Pushes one table of the record.
void PushClassSlot(lua_State* L, const ClassInfo& info, ClassSlot slot);
// Adds an overload under `key` of the table on top of the stack: to the existing set when it was
// declared by `owner`, otherwise in a new set that replaces (hides) what was there.
void AddOverload(lua_State* L, const std::string& key, const std::string& displayName, int first, bool method,
                 const ClassInfo* owner, std::unique_ptr<Overload> overload, bool replace);
// Sets `key` of the table on top of the stack to a new accessor set (property getters and
// setters, which the class metamethods run directly).
void SetAccessor(lua_State* L, const std::string& key, const std::string& displayName, bool method, const ClassInfo* owner,
                 std::unique_ptr<Overload> overload);
// Copies the members, getters and setters of the base's record that the class does not define.
void InheritMembers(lua_State* L, const ClassInfo& info, const ClassInfo& base);
// Pushes the table at a dotted path below the globals, creating missing tables; "" is _G.
void PushNamespace(lua_State* L, const std::string& path);
// Splits "A.B.C" into ("A.B", "C").
std::pair<std::string, std::string> SplitPath(const std::string& path);
// Sets metatable key `key` of the class record's class table metatable to the closure on top.
void SetClassTableMeta(lua_State* L, const ClassInfo& info, const char* key);
void CreateEnumTable(lua_State* L, const std::string& path);
// Pushes the values table of an enumeration made by CreateEnumTable.
void PushEnumValues(lua_State* L, const std::string& path);
// Pushes the value at a dotted path below the globals (raw reads); false and nothing pushed when a
// part is missing or not a table.
bool PushGlobalPath(lua_State* L, const std::string& path);
// Notes what was bound in this state, in order, for the list of bindings (binding_catalog.h).
enum class CatalogKind : int { Class = 1, Enum = 2, Function = 3, Alias = 4 };
void NoteBound(lua_State* L, CatalogKind kind, const std::string& name, const std::string& target = {},
               const ClassInfo* info = nullptr);
// The registry key of that record: an array of {kind, name, target, class info (light userdata)}.
const void* CatalogKey();

template <class T, class... A>
T* MakeObject(A&&... args) {
    if constexpr (std::is_constructible_v<T, A...>) return new T(std::forward<A>(args)...);
    else return new T{std::forward<A>(args)...};
}

}  // namespace detail

template <class T>
class ClassBuilder {
public:
    ClassBuilder(lua_State* L, const std::string& name) : m_L(L), m_info(detail::InfoOf<T>()) {
        m_info.name = name;
        if constexpr (std::is_destructible_v<T>) m_info.deleteOwned = [](void* p) { delete static_cast<T*>(p); };
        detail::RegisterDynamicType(m_info);
        detail::EnsureClassRecord(L, m_info);
    }

    // Declares the bound base class (bound earlier in this state) and inherits its members.
    template <class B>
    ClassBuilder& Base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "Base<B>: B must be a base of T");
        m_info.base = &detail::InfoOf<B>();
        m_info.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        detail::InheritMembers(m_L, m_info, detail::InfoOf<B>());
        return *this;
    }

    // Marks a small copyable type that crosses by value (each push is a copy in its own userdata).
    ClassBuilder& ValueType() {
        static_assert(std::is_copy_constructible_v<T>, "value types must be copyable");
        static_assert(alignof(T) <= 8, "value types must not need more than 8-byte alignment");
        m_info.isValue = true;
        m_info.valueSize = sizeof(T);
        m_info.copyValue = [](void* dst, const void* src) { new (dst) T(*static_cast<const T*>(src)); };
        m_info.destroyValue = [](void* p) { static_cast<T*>(p)->~T(); };
        if constexpr (std::equality_comparable<T>)
            m_info.equalValues = [](const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); };
        return *this;
    }

    // A constructor taking A... (T(a...) or T{a...}); overloads by arity and type.
    template <class... A>
    ClassBuilder& Constructor() {
        return Factory([](A... args) { return std::unique_ptr<T>(detail::MakeObject<T>(std::forward<A>(args)...)); });
    }
    // A factory run when the class table is called (its arguments exclude the class table).
    template <class F>
    ClassBuilder& Factory(F f) {
        detail::PushClassSlot(m_L, m_info, detail::CLASS_TABLE);
        lua_getmetatable(m_L, -1);
        auto overload = detail::MakeOverload(std::move(f));
        m_last = overload.get();
        detail::AddOverload(m_L, "__call", m_info.name, 2, false, &m_info, std::move(overload), false);
        lua_pop(m_L, 2);
        return *this;
    }

    // Names the Lua parameters of the constructor, method or function declared last (self not
    // counted), for the listing and the editor annotations: .Method("Set", ...).Params({"key", "value"}).
    ClassBuilder& Params(std::initializer_list<const char*> names) {
        if (m_last) m_last->paramNames.assign(names.begin(), names.end());
        return *this;
    }

    // An instance method: a member function, or a callable whose first parameter is T&/const T&/T*.
    template <class F>
    ClassBuilder& Method(const std::string& name, F f) {
        return Add(detail::MEMBERS, name, m_info.name + ":" + name, 1, true, detail::MakeOverload(std::move(f)), false);
    }
    // A method written against the C API: fn(L) reads self and its arguments itself.
    ClassBuilder& RawMethod(const std::string& name, int (*fn)(lua_State*)) {
        return Add(detail::MEMBERS, name, m_info.name + ":" + name, 1, true, std::make_unique<detail::RawOverload>(fn), false);
    }

    template <class G>
    ClassBuilder& Property(const std::string& name, G getter) {
        return Accessor(detail::GETTERS, name, detail::MakeOverload(std::move(getter)));
    }
    template <class G, class S>
    ClassBuilder& Property(const std::string& name, G getter, S setter) {
        Property(name, std::move(getter));
        return Accessor(detail::SETTERS, name, detail::MakeOverload(std::move(setter)));
    }

    template <class V>
    ClassBuilder& Field(const std::string& name, V T::*member) {
        return Property(name, [member](const T& self) -> V { return self.*member; },
                        [member](T& self, V value) { self.*member = std::move(value); });
    }
    template <class V>
    ClassBuilder& ReadOnlyField(const std::string& name, V T::*member) {
        return Property(name, [member](const T& self) -> V { return self.*member; });
    }

    template <class F>
    ClassBuilder& StaticFunction(const std::string& name, F f) {
        return Add(detail::STATICS, name, m_info.name + "." + name, 1, false, detail::MakeOverload(std::move(f)), false);
    }
    template <class G>
    ClassBuilder& StaticProperty(const std::string& name, G getter) {
        return Add(detail::STATIC_GETTERS, name, m_info.name + "." + name, 1, false, detail::MakeOverload(std::move(getter)), true);
    }
    template <class G, class S>
    ClassBuilder& StaticProperty(const std::string& name, G getter, S setter) {
        StaticProperty(name, std::move(getter));
        return Add(detail::STATIC_SETTERS, name, m_info.name + "." + name, 1, false, detail::MakeOverload(std::move(setter)), true);
    }
    // A constant member of the class table.
    template <class V>
    ClassBuilder& Constant(const std::string& name, const V& value) {
        detail::PushClassSlot(m_L, m_info, detail::STATICS);
        lua_pushlstring(m_L, name.data(), name.size());
        PushValue(m_L, value);
        lua_rawset(m_L, -3);
        lua_pop(m_L, 1);
        return *this;
    }

    // A metamethod of the instances ("__add", "__len", "__lt", ...).
    template <class F>
    ClassBuilder& Meta(const std::string& name, F f) {
        lua_rawgetp(m_L, LUA_REGISTRYINDEX, &m_info);
        detail::AddOverload(m_L, name, m_info.name + "." + name, 1, false, &m_info, detail::MakeOverload(std::move(f)), false);
        lua_pop(m_L, 1);
        return *this;
    }
    // How instances print: f(const T&) returning a string.
    template <class F>
    ClassBuilder& ToString(F f) { return Meta("__tostring", std::move(f)); }

private:
    ClassBuilder& Accessor(detail::ClassSlot slot, const std::string& name, std::unique_ptr<detail::Overload> overload) {
        m_last = nullptr;
        detail::PushClassSlot(m_L, m_info, slot);
        detail::SetAccessor(m_L, name, m_info.name + "." + name, true, &m_info, std::move(overload));
        lua_pop(m_L, 1);
        return *this;
    }
    ClassBuilder& Add(detail::ClassSlot slot, const std::string& key, const std::string& display, int first, bool method,
                      std::unique_ptr<detail::Overload> overload, bool replace) {
        m_last = overload.get();
        detail::PushClassSlot(m_L, m_info, slot);
        detail::AddOverload(m_L, key, display, first, method, &m_info, std::move(overload), replace);
        lua_pop(m_L, 1);
        return *this;
    }

    lua_State* m_L;
    detail::ClassInfo& m_info;
    detail::Overload* m_last = nullptr;  // kept alive by its function set in the state
};

template <class E>
class EnumBuilder {
public:
    EnumBuilder(lua_State* L, std::string path) : m_L(L), m_path(std::move(path)) { detail::CreateEnumTable(L, m_path); }
    EnumBuilder& Value(const std::string& name, E value) {
        detail::PushEnumValues(m_L, m_path);
        lua_pushlstring(m_L, name.data(), name.size());
        Converter<E>::Push(m_L, value);
        lua_rawset(m_L, -3);
        lua_pop(m_L, 1);
        return *this;
    }

private:
    lua_State* m_L;
    std::string m_path;
};

class Binder {
public:
    explicit Binder(lua_State* L) : m_L(L) {}
    lua_State* state() const { return m_L; }

    template <class T>
    ClassBuilder<T> Class(const std::string& name) { return ClassBuilder<T>(m_L, name); }
    template <class E>
    EnumBuilder<E> Enum(const std::string& name) { return EnumBuilder<E>(m_L, name); }

    // A function at a dotted global name ("Harbel.Log"); a second one of the same name overloads.
    template <class F>
    Binder& Function(const std::string& name, F f) {
        const auto [parent, leaf] = detail::SplitPath(name);
        detail::PushNamespace(m_L, parent);
        auto overload = detail::MakeOverload(std::move(f));
        m_last = overload.get();
        detail::AddOverload(m_L, leaf, name, 1, false, nullptr, std::move(overload), false);
        lua_pop(m_L, 1);
        detail::NoteBound(m_L, detail::CatalogKind::Function, name);
        return *this;
    }
    // Names the Lua parameters of the function declared last (see ClassBuilder::Params).
    Binder& Params(std::initializer_list<const char*> names) {
        if (m_last) m_last->paramNames.assign(names.begin(), names.end());
        return *this;
    }
    Binder& RawFunction(const std::string& name, int (*fn)(lua_State*)) {
        const auto [parent, leaf] = detail::SplitPath(name);
        detail::PushNamespace(m_L, parent);
        detail::AddOverload(m_L, leaf, name, 1, false, nullptr, std::make_unique<detail::RawOverload>(fn), true);
        lua_pop(m_L, 1);
        detail::NoteBound(m_L, detail::CatalogKind::Function, name);
        return *this;
    }
    // A second name for a class or enumeration bound before (one class table under both names).
    // Throws std::logic_error when `target` is not bound.
    Binder& Alias(const std::string& alias, const std::string& target);

private:
    lua_State* m_L;
    detail::Overload* m_last = nullptr;
};

using BindFn = std::function<void(Binder&)>;

// Binders that every environment runs when it is created (after the engine's own bindings and
// before the environment's own). Main thread.
class Bindings {
public:
    // Adds a binder under a name; registering the same name again replaces it in place.
    static void Register(const std::string& name, BindFn fn);
    static void Unregister(const std::string& name);
    static void RunAll(Binder& binder);
};

}  // namespace lua
