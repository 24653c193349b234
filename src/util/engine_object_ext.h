// Convenience operations on engine objects and scene objects (the scripts call them as methods
// of those objects). A null object is ignored. The Lua-table lookups of script components
// (GetLuaTable, GetAllLuaTable) belong with the script components: see lua/lua_object_ext.h.
// Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace engine {
class Node;
class SceneObject;
}
namespace content {
class Texture2D;
}

class OrvoEngineObjectExtention {
public:
    // True when the pointer is null or the object has been destroyed. (A raw pointer is only
    // meaningful until the end of the frame in which its object was destroyed; hold a Ref to ask
    // later.)
    static bool IsNull(const engine::Object* object) { return object == nullptr || !object->IsAlive(); }
    template <class T>
    static bool IsNull(const engine::Ref<T>& object) { return object.Get() == nullptr; }

    // Destroys the object at the end of the frame.
    static void RemoveSelf(engine::Object* object);
    // Detaches every child from the object's node (without keeping world positions) and destroys
    // it: the children leave the hierarchy at once.
    static void RemoveChildren(engine::SceneObject* object);

    // The texture as PNG file bytes (RGBA, 8 bits per channel); empty when it cannot be encoded.
    static std::vector<std::uint8_t> EncodeToPNGData(const content::Texture2D* texture);

    static void SetPos(engine::SceneObject* object, float x, float y, float z);
    static void SetPosition(engine::Node* node, float x, float y, float z);
    // The world position ((0, 0, 0) for none).
    static engine::Vector3 GetPos(const engine::SceneObject* object);
    // Copies the target's world position and rotation, and its local scale when `scale`.
    static void SetTransform(engine::Node* node, const engine::Node* target, bool scale);
    static void SetLocalScale(engine::Node* node, float x, float y, float z);
    // From Euler angles in degrees.
    static void SetLocalRotation(engine::Node* node, float x, float y, float z);
};
