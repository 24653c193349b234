/*
 * Creates scene objects, links them into the hierarchy, attaches components and finds active
 * objects by path. An object is listed either among its parent's children or among the roots of a
 * scene, and Create sets the scene field for roots only. Changes to links and flags are made first
 * and the engine is told afterwards, so that it works on a finished state.
 */
#include "platform/engine/scene_object.h"

#include <stdexcept>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace engine {

SceneObject::SceneObject(std::string name, bool rect) : m_name(std::move(name)) {
    if (rect) m_node = std::make_unique<RectNode>(*this);
    else m_node = std::make_unique<Node>(*this);
}

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::Create(std::string name, const CreateOptions& options) {
    Engine* e = Engine::Current();
    if (!e) throw std::logic_error("SceneObject::Create needs a running Engine");
    // Uses new directly because the constructor is private and make_unique could not call it.
    auto owned = std::unique_ptr<SceneObject>(new SceneObject(std::move(name), options.rect));
    owned->m_activeSelf = options.active;
    SceneObject* object = e->Register(std::move(owned));
    Node* parent = options.parent;
    // A dead or dying parent does not make creation fail: the object becomes a root of the active
    // scene instead.
    if (parent && (!parent->sceneObject().IsAlive() || parent->sceneObject().m_destroying)) {
        Log::Error("SceneObject::Create: parent is destroyed; creating '" + object->m_name + "' as a root");
        parent = nullptr;
    }
    if (parent) {
        object->m_node->m_parent = parent;
        parent->m_children.PushBack(object->m_node.get());
    } else {
        Scene* scene = e->m_scenes->active;
        object->m_scene = scene;
        scene->m_roots.PushBack(object);
    }
    // Must follow the linking, since being active in the hierarchy depends on the ancestors.
    e->RefreshActive(*object);
    return object;
}

// Changes the object's own flag only. Under an inactive parent, SetActive(true) sets activeSelf
// while activeInHierarchy remains false. An object being destroyed ignores the call.
void SceneObject::SetActive(bool active) {
    if (m_activeSelf == active || m_destroying) return;
    m_activeSelf = active;
    if (Engine* e = Engine::Current()) e->RefreshActive(*this);
}

Scene* SceneObject::scene() const {
    const SceneObject* o = this;
    while (o->m_node->parent()) o = &o->m_node->parent()->sceneObject();
    return o->m_scene;
}

// The component is linked to its object and listed before the engine hears of it, so code run by
// that call can already find it. On an object being destroyed the caller still gets a pointer, but
// to a component marked dead.
Component* SceneObject::Attach(std::unique_ptr<Component> component) {
    if (!component) return nullptr;
    Component* raw = component.get();
    raw->m_sceneObject = this;
    m_components.push_back(std::move(component));
    if (m_destroying) {
        raw->MarkDead();  // goes with its object at the end of the frame
        return raw;
    }
    if (Engine* e = Engine::Current()) e->OnComponentAttached(*this, *raw);
    return raw;
}


namespace {

// The active object at `rest` below `start` ("" : start itself), or null.
SceneObject* ActiveAt(SceneObject& start, std::string_view rest) {
    if (!start.activeInHierarchy()) return nullptr;
    if (rest.empty()) return &start;
    Node* n = start.node().Find(rest);
    return n && n->sceneObject().activeInHierarchy() ? &n->sceneObject() : nullptr;
}

// An inactive object ends the search of its branch, as nothing below it can be active. A name
// match whose rest leads nowhere does not end it: for "A/B", an outer A without a child B is
// passed over for an inner A that has one.
SceneObject* FindBelow(SceneObject& o, std::string_view first, std::string_view rest) {
    if (!o.activeInHierarchy()) return nullptr;
    if (o.name() == first)
        if (SceneObject* hit = ActiveAt(o, rest)) return hit;
    for (Node* child : o.node().children())
        if (SceneObject* hit = FindBelow(child->sceneObject(), first, rest)) return hit;
    return nullptr;
}

}  // namespace

SceneObject* SceneObject::Find(std::string_view path) {
    Engine* e = Engine::Current();
    if (!e || path.empty() || path == "/") return nullptr;
    const bool fromRoot = path.front() == '/';
    if (fromRoot) path.remove_prefix(1);
    const std::size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    // "/Canvas/Panel/Button" gives first "Canvas" and rest "Panel/Button"; plain "Button" has an
    // empty rest, which ActiveAt takes as the object itself.
    const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (first.empty()) return nullptr;
    auto search = [&](const Scene& scene) -> SceneObject* {
        for (SceneObject* root : scene.rootObjects()) {
            if (!root->IsAlive()) continue;
            SceneObject* hit = fromRoot ? (root->name() == first ? ActiveAt(*root, rest) : nullptr) : FindBelow(*root, first, rest);
            if (hit) return hit;
        }
        return nullptr;
    };
    SceneManagerState& scenes = e->scenes();
    for (const auto& scene : scenes.loaded)
        if (SceneObject* hit = search(*scene)) return hit;
    // Kept objects come last, so a match in a loaded scene hides one of the same name here.
    return scenes.keep ? search(*scenes.keep) : nullptr;
}

}  // namespace engine
