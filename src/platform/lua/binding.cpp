#include "platform/lua/binding.h"

#include <stdexcept>

namespace lua {
namespace detail {
namespace {

// Converts only real strings, because lua_tostring would change a number key in place; other keys
// are shown by type, so obj[5] reports "number".
const char* KeyText(lua_State* L, int idx) {
    const char* s = lua_type(L, idx) == LUA_TSTRING ? lua_tostring(L, idx) : nullptr;
    return s ? s : luaL_typename(L, idx);
}

// These metamethods are plain C: nothing with a destructor lives in their frames, so the Lua
// errors they raise (directly or from the getters they call) unwind nothing of ours.

// (obj, key); upvalues: members, getters. A getter runs right here (obj is its only argument).
int InstanceIndex(lua_State* L) {
    // Members are looked up before getters, so a method hides a property of the same name.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TUSERDATA) {
        void* set = lua_touserdata(L, -1);  // kept alive by the getters table
        // Drops the key and the lookup results, leaving obj as the getter's only argument.
        lua_settop(L, 1);
        const int n = RunGuarded(L, &DispatchSet, set);
        if (n < 0) return RaisePending(L);
        return n;
    }
    lua_pushnil(L);
    return 1;
}

// (obj, key, value); upvalues: setters, getters, class name. A setter runs right here on
// (obj, value).
int InstanceNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TUSERDATA) {
        void* set = lua_touserdata(L, -1);
        // Cuts the stack back to (obj, key, value), then takes out the key, so the setter finds
        // the value at index 2.
        lua_settop(L, 3);
        lua_remove(L, 2);
        const int n = RunGuarded(L, &DispatchSet, set);
        if (n < 0) return RaisePending(L);
        return 0;
    }
    // No setter was found, so the getters only decide which error to raise: a name with a getter
    // is read-only, anything else is reported as no member.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL)
        return luaL_error(L, "property '%s' of %s is read-only", KeyText(L, 2), lua_tostring(L, lua_upvalueindex(3)));
    return luaL_error(L, "%s has no member '%s'", lua_tostring(L, lua_upvalueindex(3)), KeyText(L, 2));
}

// (class table, key); upvalues: statics, static getters, instance members
int StaticIndex(lua_State* L) {
    // Statics win over static getters, and instance members come last, which is what makes
    // Class.Method(obj) work. A miss in all three returns the nil of the last lookup.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) {
        // Static getters are stored as callable values, unlike the instance accessors, so an
        // ordinary call without arguments runs them.
        lua_call(L, 0, 1);
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(3));
    return 1;
}

// (class table, key, value); upvalues: static setters, class name
int StaticNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) {
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
        return 0;
    }
    return luaL_error(L, "cannot set static member '%s' of %s", KeyText(L, 2), lua_tostring(L, lua_upvalueindex(2)));
}

// (enum table); upvalue: the values -> next, values, nil
int EnumPairs(lua_State* L) {
    lua_pushcfunction(L, [](lua_State* s) -> int {
        lua_settop(s, 2);
        // lua_next pushes nothing at the end of the table, so a nil is pushed to end the script's
        // for loop.
        return lua_next(s, 1) ? 2 : (lua_pushnil(s), 1);
    });
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushnil(L);
    return 3;
}

// upvalue: enum name
int EnumNewIndex(lua_State* L) {
    return luaL_error(L, "enumeration %s is read-only (setting '%s')", lua_tostring(L, lua_upvalueindex(1)), KeyText(L, 2));
}

const char CATALOG_KEY = 0;

// A function-local static exists from the first call on, so registering during static
// initialization works in any order. The vector keeps registration order, which lets base classes
// be bound before derived ones.
std::vector<std::pair<std::string, BindFn>>& Registry() {
    static std::vector<std::pair<std::string, BindFn>> binders;
    return binders;
}

}  // namespace

// Splits at the last dot: "A.B.C" gives ("A.B", "C"), while "LuaManager" gives ("", "LuaManager"),
// whose empty parent means the globals.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {std::string(), path};
    return {path.substr(0, dot), path.substr(dot + 1)};
}

// Walks the path with one table on the stack at a time. For "A.B" the first round takes "A" and
// sets start to 2, the second takes "B" and sets start to 4, past the end. Raw access skips
// metamethods, so a type can be placed inside a class table whose __newindex would refuse the
// write.
void PushNamespace(lua_State* L, const std::string& path) {
    EnsureStack(L, 4);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t dot = path.find('.', start);
        if (dot == std::string::npos) dot = path.size();
        const std::string part = path.substr(start, dot - start);
        lua_pushlstring(L, part.data(), part.size());
        const int type = lua_rawget(L, -2);
        if (type == LUA_TNIL) {
            lua_pop(L, 1);
            lua_createtable(L, 0, 4);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        } else if (type != LUA_TTABLE) {
            // Pops the offending value and its parent, so the stack is as the caller left it when
            // the exception leaves.
            lua_pop(L, 2);
            throw std::logic_error("lua binding: '" + path + "' crosses a global that is not a table");
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
}

bool PushGlobalPath(lua_State* L, const std::string& path) {
    EnsureStack(L, 4);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    std::size_t start = 0;
    while (start < path.size()) {
        if (lua_type(L, -1) != LUA_TTABLE) {
            lua_pop(L, 1);
            return false;
        }
        std::size_t dot = path.find('.', start);
        if (dot == std::string::npos) dot = path.size();
        lua_pushlstring(L, path.data() + start, dot - start);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        start = dot + 1;
    }
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

void NoteBound(lua_State* L, CatalogKind kind, const std::string& name, const std::string& target, const ClassInfo* info) {
    EnsureStack(L, 5);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &CATALOG_KEY) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, 64, 0);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &CATALOG_KEY);
    }
    // stack: catalog; each entry is {kind, name, target, class info}
    lua_createtable(L, 4, 0);
    lua_pushinteger(L, static_cast<lua_Integer>(kind));
    lua_rawseti(L, -2, 1);
    lua_pushlstring(L, name.data(), name.size());
    lua_rawseti(L, -2, 2);
    lua_pushlstring(L, target.data(), target.size());
    lua_rawseti(L, -2, 3);
    if (info) {
        lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
        lua_rawseti(L, -2, 4);
    }
    lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)) + 1);
    lua_pop(L, 1);
}

const void* CatalogKey() { return &CATALOG_KEY; }

void EnsureClassRecord(lua_State* L, ClassInfo& info) {
    EnsureStack(L, 8);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &info) == LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    const auto [parent, leaf] = SplitPath(info.name);

    lua_createtable(L, 6, 8);  // the instance metatable, which is also the class record
    const int mt = lua_gettop(L);
    for (int slot = MEMBERS; slot <= STATICS; ++slot) {
        lua_createtable(L, 0, 4);
        lua_rawseti(L, mt, slot);
    }
    lua_rawgeti(L, mt, MEMBERS);
    lua_rawgeti(L, mt, GETTERS);
    lua_pushcclosure(L, &InstanceIndex, 2);
    lua_setfield(L, mt, "__index");
    lua_rawgeti(L, mt, SETTERS);
    lua_rawgeti(L, mt, GETTERS);
    lua_pushlstring(L, info.name.data(), info.name.size());
    lua_pushcclosure(L, &InstanceNewIndex, 3);
    lua_setfield(L, mt, "__newindex");
    lua_pushcfunction(L, BoxGcFunction());
    lua_setfield(L, mt, "__gc");
    lua_pushcfunction(L, BoxToStringFunction());
    lua_setfield(L, mt, "__tostring");
    lua_pushcfunction(L, BoxEqFunction());
    lua_setfield(L, mt, "__eq");
    lua_pushlstring(L, info.name.data(), info.name.size());
    lua_setfield(L, mt, "__name");
    lua_pushliteral(L, "locked");
    lua_setfield(L, mt, "__metatable");

    lua_rawgeti(L, mt, CLASS_TABLE);
    const int ct = lua_gettop(L);
    lua_createtable(L, 0, 4);
    lua_rawgeti(L, mt, STATICS);
    lua_rawgeti(L, mt, STATIC_GETTERS);
    lua_rawgeti(L, mt, MEMBERS);
    lua_pushcclosure(L, &StaticIndex, 3);
    lua_setfield(L, -2, "__index");
    lua_rawgeti(L, mt, STATIC_SETTERS);
    lua_pushlstring(L, info.name.data(), info.name.size());
    lua_pushcclosure(L, &StaticNewIndex, 2);
    lua_setfield(L, -2, "__newindex");
    lua_pushliteral(L, "locked");
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, ct);

    try {
        PushNamespace(L, parent);
    } catch (...) {
        lua_settop(L, mt - 1);
        throw;
    }
    lua_pushlstring(L, leaf.data(), leaf.size());
    lua_pushvalue(L, ct);
    lua_rawset(L, -3);
    lua_settop(L, mt);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &info);
    NoteBound(L, CatalogKind::Class, info.name, {}, &info);
}

void PushClassSlot(lua_State* L, const ClassInfo& info, ClassSlot slot) {
    EnsureStack(L, 3);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &info) != LUA_TTABLE) {
        lua_pop(L, 1);
        throw std::logic_error("lua binding: class " + info.name + " is not bound");
    }
    lua_rawgeti(L, -1, slot);
    lua_remove(L, -2);
}

void AddOverload(lua_State* L, const std::string& key, const std::string& displayName, int first, bool method,
                 const ClassInfo* owner, std::unique_ptr<Overload> overload, bool replace) {
    EnsureStack(L, 4);
    const int t = lua_gettop(L);
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, t);
    FunctionSet* existing = replace ? nullptr : ToFunctionSet(L, -1);
    lua_pop(L, 1);
    // An entry with another owner was copied from a base class and is the very set the base uses.
    // Appending to it would change the base as well, so a derived class gets a new set that hides
    // it.
    if (existing && existing->owner == owner) {
        existing->overloads.push_back(std::move(overload));
        return;
    }
    lua_pushlstring(L, key.data(), key.size());
    FunctionSet* set = PushFunctionSet(L, displayName, first, method, owner);
    set->overloads.push_back(std::move(overload));
    lua_rawset(L, t);
}

// Replaces whatever the key held, so an accessor set has exactly one overload. It is stored as
// userdata, the type InstanceIndex and InstanceNewIndex test for before running it.
void SetAccessor(lua_State* L, const std::string& key, const std::string& displayName, bool method, const ClassInfo* owner,
                 std::unique_ptr<Overload> overload) {
    EnsureStack(L, 3);
    const int t = lua_gettop(L);
    lua_pushlstring(L, key.data(), key.size());
    FunctionSet* set = PushFunctionSetData(L, displayName, 1, method, owner);
    set->overloads.push_back(std::move(overload));
    lua_rawset(L, t);
}

// Takes a snapshot: members added to the base later do not reach the class. Grandparent members
// arrive too if the base inherited them first. Statics are not copied.
void InheritMembers(lua_State* L, const ClassInfo& info, const ClassInfo& base) {
    EnsureStack(L, 8);
    const int top = lua_gettop(L);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &base) != LUA_TTABLE) {
        lua_settop(L, top);
        throw std::logic_error("lua binding: base class of " + info.name + " must be bound before it");
    }
    const int bmt = lua_gettop(L);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &info);
    const int mt = lua_gettop(L);
    // Each slot is merged on its own, so a class that redefines just the getter of a property
    // still inherits the base's setter.
    for (int slot : {MEMBERS, GETTERS, SETTERS}) {
        lua_rawgeti(L, bmt, slot);
        const int src = lua_gettop(L);
        lua_rawgeti(L, mt, slot);
        const int dst = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, src) != 0) {  // stack: key, value
            lua_pushvalue(L, -2);
            if (lua_rawget(L, dst) == LUA_TNIL) {
                lua_pop(L, 1);
                // The stack goes from (key, value) to (key, value, key, value); rawset consumes
                // the upper pair and leaves the lower one for the loop.
                lua_pushvalue(L, -2);
                lua_pushvalue(L, -2);
                lua_rawset(L, dst);
            } else {
                lua_pop(L, 1);
            }
            // Pops the value but keeps the key, which lua_next needs to find the following entry.
            lua_pop(L, 1);
        }
        lua_settop(L, mt);
    }
    lua_settop(L, top);
}

void CreateEnumTable(lua_State* L, const std::string& path) {
    EnsureStack(L, 6);
    const auto [parent, leaf] = SplitPath(path);
    PushNamespace(L, parent);
    lua_pushlstring(L, leaf.data(), leaf.size());
    if (lua_rawget(L, -2) == LUA_TTABLE) {
        lua_pop(L, 2);
        return;
    }
    lua_pop(L, 1);
    // An empty proxy, so every assignment reaches __newindex; the values live in its metatable.
    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 4);
    lua_createtable(L, 0, 8);  // the values
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "__index");
    lua_pushcclosure(L, &EnumPairs, 1);
    lua_setfield(L, -2, "__pairs");
    lua_pushlstring(L, path.data(), path.size());
    lua_pushcclosure(L, &EnumNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushliteral(L, "locked");
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    lua_pushlstring(L, leaf.data(), leaf.size());
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_pop(L, 2);
    NoteBound(L, CatalogKind::Enum, path);
}

void PushEnumValues(lua_State* L, const std::string& path) {
    PushNamespace(L, path);  // the proxy
    // PushNamespace creates a missing path as a plain table, so an undeclared enumeration shows up
    // here as a table without a metatable.
    if (!lua_getmetatable(L, -1)) {
        lua_pop(L, 1);
        throw std::logic_error("lua binding: '" + path + "' is not an enumeration");
    }
    lua_getfield(L, -1, "__index");
    // Puts the values table in the proxy's place; popping the metatable then leaves just the
    // values.
    lua_replace(L, -3);
    lua_pop(L, 1);
}

}  // namespace detail

Binder& Binder::Alias(const std::string& alias, const std::string& target) {
    const bool found = detail::PushGlobalPath(m_L, target);
    if (!found || lua_type(m_L, -1) != LUA_TTABLE) {
        if (found) lua_pop(m_L, 1);
        throw std::logic_error("lua binding: alias '" + alias + "' names '" + target + "', which is not bound");
    }
    const auto [parent, leaf] = detail::SplitPath(alias);
    detail::PushNamespace(m_L, parent);  // stack: target, namespace
    lua_pushlstring(m_L, leaf.data(), leaf.size());
    lua_pushvalue(m_L, -3);
    lua_rawset(m_L, -3);
    lua_pop(m_L, 2);
    detail::NoteBound(m_L, detail::CatalogKind::Alias, alias, target);
    return *this;
}

void Bindings::Register(const std::string& name, BindFn fn) {
    for (auto& [n, f] : detail::Registry()) {
        if (n == name) {
            // Replacing in place keeps the binder's position, so binders that rely on it having
            // run earlier still work.
            f = std::move(fn);
            return;
        }
    }
    detail::Registry().emplace_back(name, std::move(fn));
}

void Bindings::Unregister(const std::string& name) {
    std::erase_if(detail::Registry(), [&](const auto& p) { return p.first == name; });
}

void Bindings::RunAll(Binder& binder) {
    // Iterates over a copy, since a registration could reallocate the vector during the loop.
    // Binders added meanwhile first run in the next RunAll.
    const auto binders = detail::Registry();  // a binder may register others
    for (const auto& [name, fn] : binders) fn(binder);
}

}  // namespace lua
