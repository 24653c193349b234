/*
 * Keeps a process-wide map of templates and turns a template or a live object into a new
 * hierarchy. Both ways end alike: the root starts inactive, gets its content, is placed and only
 * then activated, so its components wake with everything in position. Activation can run component
 * code, so the root is checked once more before it is returned, and callers must expect null.
 */
#include "platform/engine/resources.h"

#include <map>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"

namespace engine {
namespace {

std::map<std::string, Template>& Templates() {
    static std::map<std::string, Template> templates;
    return templates;
}

// An option left unset keeps what the build function or the copied original gave the root.
void Place(SceneObject& root, const InstantiateOptions& o) {
    if (o.position) root.node().SetPosition(*o.position);
    if (o.rotation) root.node().SetRotation(*o.rotation);
}

// Copies one object and then, recursively, its children. The override applies to the root alone:
// descendants keep their own activeSelf, yet stay dormant while the root above them is inactive.
SceneObject* CloneTree(const SceneObject& original, Node* parent, bool activeOverride, bool rootActive) {
    SceneObject::CreateOptions create;
    create.parent = parent;
    create.rect = original.rectNode() != nullptr;
    create.active = activeOverride ? rootActive : original.activeSelf();
    SceneObject* copy = SceneObject::Create(original.name(), create);
    copy->SetLayer(original.layer());
    copy->SetTag(original.tag());
    const Node& from = original.node();
    Node& to = copy->node();
    to.SetLocalPosition(from.localPosition());
    to.SetLocalRotation(from.localRotation());
    to.SetLocalScale(from.localScale());
    if (const RectNode* r = original.rectNode()) {
        RectNode* t = copy->rectNode();
        t->anchorMin = r->anchorMin;
        t->anchorMax = r->anchorMax;
        t->pivot = r->pivot;
        t->sizeDelta = r->sizeDelta;
    }
    for (const auto& c : original.components()) {
        if (!c->IsAlive()) continue;
        // A component that yields no clone is left out with a warning; the rest of the copy goes
        // on.
        if (auto cloned = c->Clone()) copy->AddComponent(std::move(cloned));
        else Log::Warning("Instantiate: component " + c->TypeName() + " of '" + original.name() + "' cannot be copied");
    }
    // A copy of the list: hooks of the new components may change the original's children.
    const std::vector<Node*> children = from.children();
    for (Node* child : children)
        if (child->sceneObject().IsAlive()) CloneTree(child->sceneObject(), &to, false, false);
    return copy;
}

}  // namespace

void Resources::RegisterTemplate(Template t) {
    std::string name = t.name;
    Templates()[name] = std::move(t);
}

// The pointer refers into the map. Registering the same name again overwrites the template behind
// it, and unregistering the name leaves it dangling.
const Template* Resources::FindTemplate(const std::string& name) {
    auto it = Templates().find(name);
    return it == Templates().end() ? nullptr : &it->second;
}

void Resources::UnregisterTemplate(const std::string& name) { Templates().erase(name); }

SceneObject* Resources::Instantiate(const std::string& templateName, const InstantiateOptions& options) {
    const Template* t = FindTemplate(templateName);
    if (!t) {
        Log::Error("Instantiate: no template named \"" + templateName + "\"");
        return nullptr;
    }
    const Template copy = *t;  // the build function may (re-)register templates
    return Instantiate(copy, options);
}

SceneObject* Resources::Instantiate(const Template& t, const InstantiateOptions& options) {
    if (!Engine::Current()) return nullptr;
    SceneObject::CreateOptions create;
    create.parent = options.parent;
    create.rect = t.rect;
    create.active = false;  // dormant while being built
    SceneObject* root = SceneObject::Create(t.name + "(Clone)", create);
    if (t.build) {
        // Whatever the build function throws stops here: the half-built hierarchy is destroyed and
        // the caller gets null instead of the exception.
        try {
            t.build(*root);
        } catch (...) {
            Log::Exception(std::current_exception());
            Log::Error("Instantiate: building \"" + t.name + "\" failed");
            DestroyImmediate(root);
            return nullptr;
        }
    }
    Place(*root, options);
    if (t.active) root->SetActive(true);
    return root->IsAlive() ? root : nullptr;
}

SceneObject* Resources::Instantiate(const SceneObject& original, const InstantiateOptions& options) {
    if (!Engine::Current() || !original.IsAlive()) return nullptr;
    SceneObject* root = CloneTree(original, options.parent, true, false);
    // Renamed after the copy, so only the root carries the suffix: "Panel" with a child "Button"
    // becomes "Panel(Clone)" with a child "Button".
    root->SetName(original.name() + "(Clone)");
    Place(*root, options);
    // An inactive original gives an inactive copy, whose components stay dormant until someone
    // activates it.
    if (original.activeSelf()) root->SetActive(true);
    return root->IsAlive() ? root : nullptr;
}

}  // namespace engine
