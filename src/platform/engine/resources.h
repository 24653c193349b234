// Built-in templates and instantiation.
//
// A template is a named recipe for a hierarchy of scene objects (the engine's "prefab"): its build
// function adds components and children to a fresh root. Instantiate builds the whole hierarchy
// dormant, places it, then activates it, so every Awake of the instance runs after the hierarchy
// is complete (and Start only in the next frame's start phase).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/engine/math.h"

namespace engine {

class Node;
class SceneObject;

struct Template {
    using Build = std::function<void(SceneObject& root)>;
    std::string name;
    Build build;
    bool rect = false;    // the root gets a RectNode
    bool active = true;   // the instance's root is active
};

struct InstantiateOptions {
    Node* parent = nullptr;
    std::optional<Vector3> position;      // world position
    std::optional<Quaternion> rotation;   // world rotation
    bool worldPositionStays = false;      // keep the template's local values under the parent
};

class Resources {
public:
    // Registers (or replaces) a built-in template, e.g. "Prefab/LuaManager".
    static void RegisterTemplate(Template t);
    static const Template* FindTemplate(const std::string& name);
    static void UnregisterTemplate(const std::string& name);

    // Main thread. The new root object (named after the template + "(Clone)"), or null with an
    // error logged when the template is unknown or its build function throws.
    static SceneObject* Instantiate(const Template& t, const InstantiateOptions& options = {});
    static SceneObject* Instantiate(const std::string& templateName, const InstantiateOptions& options = {});
    // Copies an object with its children and the components that can be cloned.
    static SceneObject* Instantiate(const SceneObject& original, const InstantiateOptions& options = {});
};

}  // namespace engine
