// Components: what scene objects are made of.
//
// A Component is attached to one SceneObject for its whole life. A Behaviour is a component with
// an `enabled` switch and lifecycle hooks. The hooks follow the usual engine semantics:
// - Awake once, the first time the object is active in the hierarchy (even if disabled);
// - OnEnable / OnDisable each time the behaviour becomes / stops being active and enabled;
// - Start once, before its first Update, at the start of a frame (so all Awake calls of a load
//   happen before any Start);
// - Update / LateUpdate every frame while active and enabled;
// - OnDestroy when destroyed, only if it was awoken.
// Hooks run on the main thread. A hook that throws is logged and the frame goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>

#include "platform/engine/object.h"

namespace engine {

class SceneObject;
class Node;

class Component : public Object {
public:
    SceneObject& sceneObject() const { return *m_sceneObject; }
    Node& node() const;
    const std::string& name() const;

    // Copies this component onto `target` for Instantiate of an object. Components that cannot be
    // copied return null and are left out of the copy (with a warning).
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }

protected:
    Component() = default;

    virtual void Awake() {}
    virtual void OnDestroy() {}

private:
    friend class SceneObject;
    friend class Engine;
    friend class Behaviour;
    SceneObject* m_sceneObject = nullptr;
    bool m_awoken = false;
};

class Behaviour : public Component {
public:
    bool enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const { return m_live; }

    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}
    virtual void OnLowMemory() {}

protected:
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}

private:
    friend class Engine;
    friend class SceneObject;
    bool m_enabled = true;
    bool m_live = false;  // OnEnable called and OnDisable not yet
    bool m_started = false;
    bool m_startQueued = false;
    int m_order = 0;
    std::uint64_t m_seq = 0;
    std::size_t m_pendingSlot = 0;  // its entry in the engine's list of newly live behaviours
};

// Execution order per component type: lower runs first; equal orders run in creation order.
// Set before behaviours of the type are enabled.
class ExecutionOrder {
public:
    static void Set(std::type_index type, int order);
    template <class T> static void Set(int order) { Set(std::type_index(typeid(T)), order); }
    static int Get(std::type_index type);
    static void ResetForTests();
};

}  // namespace engine
