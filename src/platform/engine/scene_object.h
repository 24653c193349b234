// Scene objects: named, activatable holders of components, placed in the hierarchy by their node.
//
// Create objects with SceneObject::Create (or Instantiate); the engine owns them. An object is
// active in the hierarchy when it and all its ancestors are active. Components added to an object
// that is active in the hierarchy wake at once; on an inactive one they stay dormant until it is
// activated or moved under an active parent.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/node.h"

namespace engine {

class Scene;

class SceneObject final : public Object {
public:
    struct CreateOptions {
        Node* parent = nullptr;   // null: a root of the active scene
        bool rect = false;        // give it a RectNode (UI)
        bool active = true;
    };
    // Main thread. Returns the new object (owned by the engine).
    static SceneObject* Create(std::string name, const CreateOptions& options);
    static SceneObject* Create(std::string name) { return Create(std::move(name), CreateOptions{}); }
    // An active object by name or "/"-separated path of names in the loaded scenes (the kept-objects
    // scene included), scene by scene, roots in order, depth-first: "Button" is the first active
    // object so named anywhere; "Panel/Button" a "Button" child of the first active "Panel" that has
    // one; "/Canvas/Panel" starts at a root named "Canvas". Null when none matches (or the path is
    // empty). Main thread.
    static SceneObject* Find(std::string_view path);

    const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    int layer() const { return m_layer; }
    void SetLayer(int layer) { m_layer = layer; }
    const std::string& tag() const { return m_tag; }
    void SetTag(std::string tag) { m_tag = std::move(tag); }

    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    void SetActive(bool active);

    Node& node() const { return *m_node; }
    // The node as a RectNode, or null for a plain node.
    RectNode* rectNode() const { return m_node->IsRect() ? static_cast<RectNode*>(m_node.get()) : nullptr; }
    Scene* scene() const;

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }
    // Attaches an existing component (used by cloning); returns it.
    Component* AddComponent(std::unique_ptr<Component> component) { return Attach(std::move(component)); }

    template <class T> T* GetComponent() const {
        for (const auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && t->IsAlive()) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && t->IsAlive()) out.push_back(t);
        return out;
    }
    // Depth-first from this object, in sibling order.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitSubtree([&](const SceneObject& o) {
            if (!includeInactive && !o.activeInHierarchy()) return false;
            found = o.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        VisitSubtree([&](const SceneObject& o) {
            if (includeInactive || o.activeInHierarchy())
                for (T* t : o.GetComponents<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    template <class T> T* GetComponentInParent() const {
        for (const Node* n = m_node.get(); n; n = n->parent())
            if (T* t = n->sceneObject().GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    // Calls visit(object) on this object and its descendants, depth-first in sibling order, while
    // visit returns true. The visitor must not change the hierarchy.
    template <class F> bool VisitSubtree(F&& visit) const {
        if (!visit(*this)) return false;
        for (Node* child : m_node->children())
            if (!child->sceneObject().VisitSubtree(visit)) return false;
        return true;
    }

    ~SceneObject() override;

private:
    friend class Engine;
    friend class Node;
    friend class SceneManager;
    SceneObject(std::string name, bool rect);
    Component* Attach(std::unique_ptr<Component> component);

    std::string m_name;
    std::string m_tag = "Untagged";
    int m_layer = 0;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = false;
    bool m_destroying = false;
    Scene* m_scene = nullptr;  // the scene of the root this object hangs under
    std::unique_ptr<Node> m_node;
    std::vector<std::unique_ptr<Component>> m_components;
    std::size_t m_registryIndex = 0;
};

}  // namespace engine
