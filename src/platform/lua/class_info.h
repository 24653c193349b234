// How host objects live inside Lua: class descriptions, the userdata box that carries an object,
// and the identity cache that gives each host object one userdata.
//
// Holding kinds:
// - Weak: engine objects (and what lives and dies with one, such as a scene object's node). The
//   box keeps a weak handle; using the object after it was destroyed raises a Lua error.
// - Borrowed: other host objects handed out by pointer; the host keeps them alive (process-wide
//   managers).
// - Owned: created by Lua (constructors) or handed over (unique_ptr, returned by value); deleted
//   by the box's finaliser.
// - Shared: a shared_ptr kept by the box until it is collected.
// - Value: small value types (vectors, colours) copied into the box.
//
// Pointers pushed for the same object give the same userdata while it is alive (the identity
// cache is a weak table keyed by the object's address, validated on each hit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/engine/node.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/core.h"

namespace lua::detail {

enum class Holding : std::uint8_t { Borrowed, Weak, Owned, Shared, Value };

// One per C++ type, process-wide; the per-state part (metatables, member tables) lives in each
// state's registry under the address of this record.
struct ClassInfo {
    const std::type_info* type = nullptr;
    std::string name;                      // as scripts see it, e.g. "NetLib.HttpRequest"
    const ClassInfo* base = nullptr;       // the bound base class, if any
    void* (*toBase)(void*) = nullptr;      // converts a pointer of this class to the base
    void (*deleteOwned)(void*) = nullptr;  // delete for owned objects
    // Value types:
    bool isValue = false;
    std::size_t valueSize = 0;
    void (*copyValue)(void* dst, const void* src) = nullptr;  // placement copy
    void (*destroyValue)(void*) = nullptr;
    bool (*equalValues)(const void*, const void*) = nullptr;
};

template <class T>
ClassInfo& InfoOf() {
    static ClassInfo info{&typeid(T)};
    return info;
}

// Bound classes by exact dynamic type (filled when a class is bound in any state).
void RegisterDynamicType(ClassInfo& info);
const ClassInfo* FindDynamicType(const std::type_info& type);
// True when `cls` is `base` or derives from it through bound base classes.
bool Derives(const ClassInfo* cls, const ClassInfo* base);

constexpr std::uint64_t BOX_MAGIC = 0x4842'4C55'4F42'4A31ULL;

struct Box {
    std::uint64_t magic = BOX_MAGIC;
    void* ptr = nullptr;
    const ClassInfo* cls = nullptr;
    Holding holding = Holding::Borrowed;
    bool live = true;  // false for a value box whose value was never constructed
    engine::Ref<engine::Object> life;  // Weak
    std::shared_ptr<void> shared;      // Shared
};

// The box at idx, or null when the value is not a host object of this binding layer.
Box* ToBox(lua_State* L, int idx);

// The object at idx as a pointer of class `want` (walking bound base classes). Throws ArgError
// when the value is not such an object or the object was destroyed; nil gives null when
// allowNil, an ArgError otherwise.
void* ToObject(lua_State* L, int idx, const ClassInfo& want, bool allowNil);
// The same check without throwing (for overload selection); a destroyed object still matches.
bool IsObject(lua_State* L, int idx, const ClassInfo& want, bool allowNil);

// Pushes a reference to a host object through the identity cache. `lifeOwner` is the engine
// object whose destruction ends the object's use (null: borrowed). Throws BindingError when the
// class is not bound in this state.
void PushReference(lua_State* L, void* ptr, const ClassInfo& cls, const void* identity,
                   const engine::Object* lifeOwner);
// Pushes an owned object; on success the box owns ptr (on failure the caller still does).
void PushOwned(lua_State* L, void* ptr, const ClassInfo& cls, const void* identity);
void PushShared(lua_State* L, std::shared_ptr<void> keep, void* ptr, const ClassInfo& cls, const void* identity);
// Pushes an empty value box and returns its storage; the caller constructs the value and sets
// the box live (the box is on top of the stack).
Box* PushValueBox(lua_State* L, const ClassInfo& cls, void** storage);

// Metamethods shared by every class metatable.
lua_CFunction BoxGcFunction();
lua_CFunction BoxToStringFunction();
lua_CFunction BoxEqFunction();

// Sets up a state for the binding layer (identity cache, function-set metatable).
void InitBindingState(lua_State* L);
// Registry keys.
extern const char IDENTITY_CACHE_KEY;
extern const char FUNCTION_SET_META_KEY;

// The engine object whose lifetime bounds the object's use, or null for borrowed objects.
template <class C>
const engine::Object* LifeOwner(const C* p) {
    if constexpr (std::is_base_of_v<engine::Object, C>) {
        return p;
    } else if constexpr (std::is_base_of_v<engine::Node, C>) {
        return &p->sceneObject();
    } else {
        (void)p;
        return nullptr;
    }
}

}  // namespace lua::detail
