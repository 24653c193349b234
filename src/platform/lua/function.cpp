/*
 * Carries a Lua call to a bound C++ function and turns its failures into messages that name the
 * member and argument. Each closure holds a FunctionSet as its upvalue; the thunk hands it to
 * DispatchSet under RunGuarded and raises an error only afterwards. The push functions create
 * empty sets, which the caller then fills with overloads.
 */
#include "platform/lua/function.h"

#include <new>

namespace lua::detail {
namespace {

std::string DescribeArgs(lua_State* L, int first) {
    std::string out;
    const int top = lua_gettop(L);
    for (int i = first; i <= top; ++i) {
        if (!out.empty()) out += ", ";
        out += TypeNameOf(L, i);
    }
    return out;
}

// The member's name as the script sees it: an inherited member called on an object of a derived
// class is named after that class ("ApplicationManager.enabled", not "Engine.Behaviour.enabled").
std::string NameFor(lua_State* L, const FunctionSet& set) {
    if (!set.method || !set.owner) return set.name;
    const Box* box = ToBox(L, set.first);
    const std::string& owner = set.owner->name;
    // Renaming needs the owner's name as a prefix. For "Engine.Behaviour.enabled" the 16
    // characters of the owner are cut and ".enabled" is kept, separator included.
    if (!box || box->cls == set.owner || !Derives(box->cls, set.owner) || set.name.compare(0, owner.size(), owner) != 0)
        return set.name;
    return box->cls->name + set.name.substr(owner.size());
}

std::string FormatArgError(lua_State* L, const FunctionSet& set, const ArgError& e) {
    const std::string name = NameFor(L, set);
    if (set.method && e.index == set.first) return "bad self in call to '" + name + "' (" + e.detail + ")";
    // Turns a stack index into the number the script's author counts. With first = 1, a method's
    // index 2 gives 2 - 0 - 1 = 1, since self is not counted.
    const int number = e.index - (set.first - 1) - (set.method ? 1 : 0);
    return "bad argument #" + std::to_string(number) + " to '" + name + "' (" + e.detail + ")";
}

}  // namespace

int DispatchSet(lua_State* L, void* context) {
    FunctionSet& set = *static_cast<FunctionSet*>(context);
    try {
        if (set.overloads.size() == 1) return set.overloads.front()->Invoke(L, set.first);
        const int top = lua_gettop(L);
        for (const auto& overload : set.overloads)
            if (overload->Accepts(L, set.first, top)) return overload->Invoke(L, set.first);
    } catch (const ArgError& e) {
        // Translated here because ArgError knows only a stack index, while the set knows the name
        // and where arguments start.
        throw BindingError(FormatArgError(L, set, e));
    }
    const int from = set.first + (set.method ? 1 : 0);
    throw BindingError("no overload of '" + NameFor(L, set) + "' takes (" + DescribeArgs(L, from) + ")");
}

namespace {

// The trampoline of every bound function. Nothing with a destructor lives in this frame.
int FunctionSetThunk(lua_State* L) {
    const int n = RunGuarded(L, &DispatchSet, lua_touserdata(L, lua_upvalueindex(1)));
    if (n < 0) return RaisePending(L);
    return n;
}

}  // namespace

FunctionSet* PushFunctionSetData(lua_State* L, std::string name, int first, bool method, const ClassInfo* owner) {
    EnsureStack(L, 3);
    // Lua owns the memory and the set is built in place. The metatable is attached only after
    // that, so no finaliser can meet an unbuilt set.
    auto* set = new (lua_newuserdatauv(L, sizeof(FunctionSet), 0)) FunctionSet();
    set->name = std::move(name);
    set->first = first;
    set->method = method;
    set->owner = owner;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &FUNCTION_SET_META_KEY);
    lua_setmetatable(L, -2);
    return set;
}

FunctionSet* PushFunctionSet(lua_State* L, std::string name, int first, bool method, const ClassInfo* owner) {
    FunctionSet* set = PushFunctionSetData(L, std::move(name), first, method, owner);
    // The closure takes the userdata off the stack and keeps it alive, so the returned pointer is
    // good as long as the closure is.
    lua_pushcclosure(L, &FunctionSetThunk, 1);
    return set;
}

FunctionSet* ToFunctionSet(lua_State* L, int idx) {
    if (lua_tocfunction(L, idx) != &FunctionSetThunk) return nullptr;
    if (!lua_getupvalue(L, idx, 1)) return nullptr;
    auto* set = static_cast<FunctionSet*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // The pointer outlives the pop because the closure still holds the userdata.
    return set && set->magic == FUNCTION_SET_MAGIC ? set : nullptr;
}

// Expects the table at index 1 and the key on top. Metamethods may raise here, which is fine as
// the frame holds no C++ objects.
int GetTableThunk(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

// Expects table, key and value, in that order.
int SetTableThunk(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

}  // namespace lua::detail
