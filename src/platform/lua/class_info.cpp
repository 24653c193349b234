/*
 * Carries host objects into Lua as userdata boxes that hold a pointer, its class record and a
 * holding kind. The push functions fetch the class metatable from the registry, build the box and,
 * except for value boxes, enter it in a weak per-state cache, where PushReference and PushShared
 * look first. In the other direction ToObject recognises a box, checks that it is still usable and
 * walks the base classes to the wanted pointer type. InitBindingState must have run on a state
 * before its first push.
 */
#include "platform/lua/class_info.h"

#include <new>
#include <typeindex>
#include <unordered_map>

#include "platform/lua/function.h"

namespace lua::detail {

const char IDENTITY_CACHE_KEY = 0;
const char FUNCTION_SET_META_KEY = 0;

namespace {

// The map is shared by all states, so a hit does not mean that the class is bound in a given
// state; PushMetatable checks that.
std::unordered_map<std::type_index, ClassInfo*>& DynamicTypes() {
    static std::unordered_map<std::type_index, ClassInfo*> types;
    return types;
}

// Whether the cached box stands for (ptr as cls) of the given life.
bool Matches(const Box& box, void* ptr, const ClassInfo& cls, const engine::Object* lifeOwner) {
    if (!box.live || box.holding == Holding::Value) return false;
    // A new object can get the address of a destroyed one, so a weak box counts only if its handle
    // still leads to the same life owner.
    if (box.holding == Holding::Weak && box.life.Get() != lifeOwner) return false;
    void* p = box.ptr;
    for (const ClassInfo* c = box.cls; c; c = c->base) {
        // The pointer is compared after conversion to cls. If a box holds 0x100 and its base lies
        // 16 bytes in, a request for the base at 0x110 matches and one at 0x100 does not.
        if (c == &cls) return p == ptr;
        if (!c->base) break;
        p = c->toBase(p);
    }
    return false;
}

// stack: -> metatable of cls, or throws (stack unchanged) when the class is not bound here.
void PushMetatable(lua_State* L, const ClassInfo& cls) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &cls) != LUA_TTABLE) {
        lua_pop(L, 1);
        throw BindingError("class " + (cls.name.empty() ? std::string(cls.type->name()) : cls.name) +
                           " is not bound in this Lua environment");
    }
}

// Lua owns the memory, so ~Box does not run and BoxGc releases the members instead. The metatable
// goes on last, when the fields its finaliser reads are filled.
Box* NewBox(lua_State* L, const ClassInfo& cls, void* ptr, Holding holding) {
    // stack: mt -> ud (with mt)
    auto* box = new (lua_newuserdatauv(L, sizeof(Box), 0)) Box();
    box->ptr = ptr;
    box->cls = &cls;
    box->holding = holding;
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    return box;
}

void RememberIdentity(lua_State* L, const void* identity) {
    // stack: ud -> ud; cache[identity] = ud
    lua_rawgetp(L, LUA_REGISTRYINDEX, &IDENTITY_CACHE_KEY);
    lua_pushvalue(L, -2);
    lua_rawsetp(L, -2, identity);
    lua_pop(L, 1);
}

// Looks the identity up; on a matching hit leaves the box on the stack and returns true.
bool FindIdentity(lua_State* L, void* ptr, const ClassInfo& cls, const void* identity, const engine::Object* lifeOwner) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &IDENTITY_CACHE_KEY);
    if (lua_rawgetp(L, -1, identity) == LUA_TUSERDATA) {
        if (const Box* box = ToBox(L, -1); box && Matches(*box, ptr, cls, lifeOwner)) {
            lua_remove(L, -2);
            return true;
        }
    }
    lua_pop(L, 2);
    return false;
}

int BoxGc(lua_State* L) {
    Box* box = ToBox(L, 1);
    if (!box) return 0;
    const bool live = box->live;
    // Both marks are cleared before any host destructor runs, so a repeated finaliser call, or a
    // destructor that comes back into Lua, finds no box and deletes nothing twice.
    box->live = false;
    box->magic = 0;
    if (live) {
        if (box->holding == Holding::Owned && box->cls->deleteOwned) box->cls->deleteOwned(box->ptr);
        else if (box->holding == Holding::Value && box->cls->destroyValue) box->cls->destroyValue(box->ptr);
    }
    box->life.Reset();
    box->shared.reset();
    return 0;
}

int BoxToString(lua_State* L) {
    const Box* box = ToBox(L, 1);
    if (!box) {
        lua_pushstring(L, "userdata");
    } else if (box->holding == Holding::Weak && !box->life) {
        lua_pushfstring(L, "%s (destroyed)", box->cls->name.c_str());
    } else {
        lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->ptr);
    }
    return 1;
}

int BoxEq(lua_State* L) {
    const Box* a = ToBox(L, 1);
    const Box* b = ToBox(L, 2);
    bool equal = false;
    if (a && b && a->cls == b->cls && a->live && b->live) {
        // Without equalValues, two value boxes compare by storage address and so differ even when
        // their contents are the same.
        if (a->holding == Holding::Value && a->cls->equalValues) equal = a->cls->equalValues(a->ptr, b->ptr);
        else equal = a->ptr == b->ptr;
    }
    lua_pushboolean(L, equal);
    return 1;
}

int FunctionSetGc(lua_State* L) {
    auto* set = static_cast<FunctionSet*>(lua_touserdata(L, 1));
    if (set && set->magic == FUNCTION_SET_MAGIC) {
        set->magic = 0;
        set->~FunctionSet();
    }
    return 0;
}

}  // namespace

void RegisterDynamicType(ClassInfo& info) { DynamicTypes()[std::type_index(*info.type)] = &info; }

const ClassInfo* FindDynamicType(const std::type_info& type) {
    auto& types = DynamicTypes();
    auto it = types.find(std::type_index(type));
    return it == types.end() ? nullptr : it->second;
}

bool Derives(const ClassInfo* cls, const ClassInfo* base) {
    for (; cls; cls = cls->base)
        if (cls == base) return true;
    return false;
}

Box* ToBox(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
    // The size is checked before the magic, because reading it from a smaller userdata of another
    // library would run past the block.
    if (lua_rawlen(L, idx) < sizeof(Box)) return nullptr;
    auto* box = static_cast<Box*>(lua_touserdata(L, idx));
    return box->magic == BOX_MAGIC ? box : nullptr;
}

static std::string TypeNameAt(lua_State* L, int idx) {
    if (const Box* box = ToBox(L, idx)) return box->cls->name;
    return lua_type(L, idx) == LUA_TNONE ? "no value" : luaL_typename(L, idx);
}

void* ToObject(lua_State* L, int idx, const ClassInfo& want, bool allowNil) {
    const int type = lua_type(L, idx);
    if (type == LUA_TNIL || type == LUA_TNONE) {
        if (allowNil) return nullptr;
        throw ArgError(idx, want.name + " expected, got " + TypeNameAt(L, idx));
    }
    Box* box = ToBox(L, idx);
    if (!box) throw ArgError(idx, want.name + " expected, got " + TypeNameAt(L, idx));
    // Tested before the walk below, so that toBase is not handed a pointer to a destroyed object.
    if (!box->live || (box->holding == Holding::Weak && !box->life))
        throw ArgError(idx, "attempt to use a destroyed " + box->cls->name);
    void* p = box->ptr;
    for (const ClassInfo* c = box->cls; c; c = c->base) {
        if (c == &want) return p;
        // The topmost class has no base to convert to, so the walk must end before toBase is
        // called.
        if (!c->base) break;
        p = c->toBase(p);
    }
    throw ArgError(idx, want.name + " expected, got " + box->cls->name);
}

bool IsObject(lua_State* L, int idx, const ClassInfo& want, bool allowNil) {
    const int type = lua_type(L, idx);
    if (type == LUA_TNIL || type == LUA_TNONE) return allowNil;
    const Box* box = ToBox(L, idx);
    return box && Derives(box->cls, &want);
}

void PushReference(lua_State* L, void* ptr, const ClassInfo& cls, const void* identity, const engine::Object* lifeOwner) {
    EnsureStack(L, 4);
    if (FindIdentity(L, ptr, cls, identity, lifeOwner)) return;
    PushMetatable(L, cls);
    Box* box = NewBox(L, cls, ptr, lifeOwner ? Holding::Weak : Holding::Borrowed);
    if (lifeOwner) box->life = engine::Ref<engine::Object>(const_cast<engine::Object*>(lifeOwner));
    RememberIdentity(L, identity);
}

// Skips the cache lookup, since the object needs a box that deletes it. Push a pointer only once,
// or two finalisers would delete it. PushMetatable throws before a box exists, which leaves ptr
// with the caller.
void PushOwned(lua_State* L, void* ptr, const ClassInfo& cls, const void* identity) {
    EnsureStack(L, 4);
    PushMetatable(L, cls);
    NewBox(L, cls, ptr, Holding::Owned);
    RememberIdentity(L, identity);
}

void PushShared(lua_State* L, std::shared_ptr<void> keep, void* ptr, const ClassInfo& cls, const void* identity) {
    EnsureStack(L, 4);
    if (FindIdentity(L, ptr, cls, identity, nullptr)) return;
    PushMetatable(L, cls);
    Box* box = NewBox(L, cls, ptr, Holding::Shared);
    box->shared = std::move(keep);
    RememberIdentity(L, identity);
}

Box* PushValueBox(lua_State* L, const ClassInfo& cls, void** storage) {
    EnsureStack(L, 3);
    PushMetatable(L, cls);
    // Rounds the box size up to a multiple of 16 to keep the value behind it aligned: a size of 56
    // would give 71 / 16 * 16 = 64.
    constexpr std::size_t OFFSET = (sizeof(Box) + 15) / 16 * 16;
    void* mem = lua_newuserdatauv(L, OFFSET + cls.valueSize, 0);
    auto* box = new (mem) Box();
    box->ptr = static_cast<char*>(mem) + OFFSET;
    box->cls = &cls;
    box->holding = Holding::Value;
    // Stays false until the caller has constructed the value; if that throws, BoxGc skips
    // destroyValue on the raw storage.
    box->live = false;
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    *storage = box->ptr;
    return box;
}

lua_CFunction BoxGcFunction() { return &BoxGc; }
lua_CFunction BoxToStringFunction() { return &BoxToString; }
lua_CFunction BoxEqFunction() { return &BoxEq; }

void InitBindingState(lua_State* L) {
    // Identity cache: a table with weak values, so it never keeps an object's userdata alive.
    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &IDENTITY_CACHE_KEY);

    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, &FunctionSetGc);
    // Lua marks a userdata for finalisation when its metatable is set, so __gc must be in the
    // table before the first function set uses it.
    lua_setfield(L, -2, "__gc");
    lua_pushliteral(L, "locked");
    lua_setfield(L, -2, "__metatable");
    lua_rawsetp(L, LUA_REGISTRYINDEX, &FUNCTION_SET_META_KEY);
}

}  // namespace lua::detail
