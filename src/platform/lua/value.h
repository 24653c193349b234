// Lua values held by the host: a reference into a state's registry that the host can keep, copy,
// push back and call.
//
// Held values never keep a state open: once the state is closing they read as dead, pushing them
// pushes nil, calling a dead function does nothing. Releasing a value never touches the state
// directly; the reference is freed by the environment's next housekeeping tick.
//
// The template members (Get, Set, Call, As) are defined in "platform/lua/stack.h"; include that
// header (or lua_env.h / binding.h) where they are used. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/lua/core.h"

namespace lua {

namespace detail {
struct RefCell {
    std::shared_ptr<Life> life;
    int ref = LUA_NOREF;
    int type = LUA_TNIL;
    const void* identity = nullptr;
    RefCell() = default;
    RefCell(const RefCell&) = delete;
    RefCell& operator=(const RefCell&) = delete;
    ~RefCell();
};
}  // namespace detail

class Value {
public:
    Value() = default;
    // Holds the value at idx of L; nil (or none) gives an empty value.
    static Value FromStack(lua_State* L, int idx);

    // The Lua type (LUA_TNIL for an empty value). Unchanged after the state closed.
    int type() const { return m_cell ? m_cell->type : LUA_TNIL; }
    bool IsNil() const { return type() == LUA_TNIL; }
    // True while the value refers into a state that is open.
    bool IsAlive() const { return m_life && m_life->alive; }
    // The Lua object's address (tables, functions, userdata, threads, strings); null otherwise.
    const void* Identity() const { return m_cell ? m_cell->identity : nullptr; }
    // The serial of the environment the value belongs to (0 for an empty value).
    std::uint64_t EnvSerial() const;

    // Pushes the value onto L; pushes nil when empty, dead, or when L belongs to another state.
    void Push(lua_State* L) const;

    // The value converted to T (as a bound parameter would be); throws LuaException when it does
    // not convert. A dead value converts as nil.
    template <class T> T As() const;

    // Same Lua object (same environment and raw equality).
    friend bool operator==(const Value& a, const Value& b);

protected:
    detail::EnvCore* LiveCore() const { return m_life && m_life->alive ? m_life->core : nullptr; }
    std::shared_ptr<detail::RefCell> m_cell;
    // Copies of the cell's life and reference, read on every call without going through the cell.
    detail::Life* m_life = nullptr;
    int m_ref = LUA_NOREF;
};

// A Lua table. Get and Set honour metatables (they run as protected calls and throw LuaException
// when a metamethod fails); RawGet and RawSet do not. On an empty or dead table Get returns T{}
// and Set does nothing.
class Table : public Value {
public:
    Table() = default;
    explicit Table(Value v) : Value(std::move(v)) {}

    template <class T = Value, class K> T Get(const K& key) const;
    template <class K, class V> void Set(const K& key, const V& value) const;
    template <class T = Value, class K> T RawGet(const K& key) const;
    template <class K, class V> void RawSet(const K& key, const V& value) const;
    // True when t[key] (metatables honoured) is a function.
    template <class K> bool IsFunction(const K& key) const { return Get<Value>(key).type() == LUA_TFUNCTION; }
    // The raw length (border of the array part); 0 when empty or dead.
    long long Length() const;
};

// A Lua function (or any callable value) held by the host.
class Function : public Value {
public:
    Function() = default;
    explicit Function(Value v) : Value(std::move(v)) {}

    // Calls the function with the arguments converted to Lua, returning the first result as R.
    // Throws LuaException when the call raises an error or when there is no function (an empty
    // value: "attempt to call a nil value"). A function whose state has closed is inert: it is not
    // called and R{} is returned.
    template <class R = void, class... A> R Call(const A&... args) const;
};

// A loosely typed value crossing the boundary (argument arrays of the call bridge): nil,
// boolean, integer, number, string or any other Lua value held as a Value.
using Variant = std::variant<std::monostate, bool, std::int64_t, double, std::string, Value>;

}  // namespace lua
