/*
 * Creates, builds, switches and unloads scenes by moving them between the lists of the running
 * engine's SceneManagerState. The active scene matters beyond lookup, since SceneObject::Create
 * puts new roots into it, so loading sets it before any builder runs. Builders sit in a
 * process-wide map and can be registered with no engine running; calls that need the engine's
 * state then answer null, false, zero or an empty list.
 */
#include "platform/engine/scene.h"

#include <algorithm>
#include <map>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"

namespace engine {
namespace {

std::map<std::string, SceneManager::Builder>& Builders() {
    static std::map<std::string, SceneManager::Builder> builders;
    return builders;
}

SceneManagerState* State() {
    Engine* e = Engine::Current();
    return e ? &e->scenes() : nullptr;
}

}  // namespace

void SceneManager::RegisterBuilder(const std::string& name, Builder builder) { Builders()[name] = std::move(builder); }

bool SceneManager::HasBuilder(const std::string& name) { return Builders().count(name) != 0; }

// Appends to the loaded list and leaves the active scene as it is. Names may repeat; handles count
// up and are not reused. The pointer stays valid when the list grows, because the list holds the
// scenes by unique_ptr.
Scene* SceneManager::CreateScene(const std::string& name) {
    SceneManagerState* s = State();
    if (!s) return nullptr;
    auto scene = std::make_unique<Scene>();
    scene->m_name = name;
    scene->m_handle = s->nextHandle++;
    Scene* raw = scene.get();
    s->loaded.push_back(std::move(scene));
    return raw;
}

Scene* SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
    SceneManagerState* s = State();
    if (!s) return nullptr;
    auto it = Builders().find(name);
    if (it == Builders().end()) {
        Log::Error("Scene '" + name + "' couldn't be loaded because it has not been registered");
        return nullptr;
    }
    Builder builder = it->second;  // a builder may register others
    if (mode == LoadSceneMode::Single) {
        // A separate list, because UnloadScene erases from the loaded one during the loop.
        std::vector<Scene*> old;
        for (auto& scene : s->loaded) old.push_back(scene.get());
        // The new scene must exist before the old ones go, since UnloadScene refuses to remove the
        // last one. With A and B loaded, the list runs A B New, then B New, then New.
        Scene* fresh = CreateScene(name);
        s->active = fresh;
        for (Scene* scene : old) UnloadScene(scene);
    } else {
        CreateScene(name);
    }
    Scene* scene = s->loaded.back().get();
    Scene* previousActive = s->active;
    // Parentless objects made by the builder land in the active scene, so the new one has to be
    // active while it runs.
    s->active = scene;
    builder(*scene);
    // An additive load gives the active role back, unless the builder unloaded that scene. Its
    // flag can still be read then, as unloaded scenes are kept in memory.
    if (mode == LoadSceneMode::Additive && previousActive && previousActive->m_loaded) s->active = previousActive;
    return scene;
}

bool SceneManager::SetActiveScene(Scene* scene) {
    SceneManagerState* s = State();
    if (!s || !scene || !scene->m_loaded || scene == s->keep.get()) return false;
    s->active = scene;
    return true;
}

Scene* SceneManager::GetActiveScene() {
    SceneManagerState* s = State();
    return s ? s->active : nullptr;
}

// The first match in load order wins; the kept-objects scene is not searched.
Scene* SceneManager::GetSceneByName(const std::string& name) {
    SceneManagerState* s = State();
    if (!s) return nullptr;
    for (auto& scene : s->loaded)
        if (scene->m_name == name) return scene.get();
    return nullptr;
}

bool SceneManager::UnloadScene(Scene* scene) {
    SceneManagerState* s = State();
    Engine* e = Engine::Current();
    if (!s || !scene || scene == s->keep.get()) return false;
    // Compares addresses only, so the pointer is not dereferenced until it is known to be in the
    // list.
    auto it = std::find_if(s->loaded.begin(), s->loaded.end(), [scene](const auto& p) { return p.get() == scene; });
    if (it == s->loaded.end()) return false;
    if (s->loaded.size() == 1) {
        Log::Warning("Unloading the last loaded scene " + scene->m_name + " is not supported");
        return false;
    }
    // Destroying a root changes the scene's root list and may take other roots with it, so the
    // loop runs over its own references and skips those already gone.
    std::vector<Ref<SceneObject>> roots(scene->m_roots.items().begin(), scene->m_roots.items().end());
    for (auto& ref : roots)
        if (SceneObject* r = ref.Get()) e->DestroyImmediate(r);
    scene->m_loaded = false;
    // The Scene object itself may still be referenced by callers this frame; keep it until the
    // engine goes (scenes are few).
    std::unique_ptr<Scene> owned = std::move(*it);
    s->loaded.erase(it);
    // With A and B loaded and A active, unloading A makes B active.
    if (s->active == scene) s->active = s->loaded.front().get();
    s->unloaded.push_back(std::move(owned));
    return true;
}

std::vector<Scene*> SceneManager::LoadedScenes() {
    std::vector<Scene*> out;
    if (SceneManagerState* s = State())
        for (auto& scene : s->loaded) out.push_back(scene.get());
    return out;
}

int SceneManager::sceneCount() {
    SceneManagerState* s = State();
    return s ? static_cast<int>(s->loaded.size()) : 0;
}

void SceneManager::DontDestroyOnLoad(SceneObject* object) {
    SceneManagerState* s = State();
    if (!s || !object || !object->IsAlive()) return;
    Node* root = object->node().Root();
    SceneObject& r = root->sceneObject();
    // A second call for the same hierarchy stops here; otherwise the root would be listed twice.
    if (r.m_scene == s->keep.get()) return;
    root->DetachFromParent();
    // Only the root's field changes: descendants follow, because SceneObject::scene() climbs to
    // the root to read it.
    r.m_scene = s->keep.get();
    s->keep->m_roots.PushBack(&r);
}

Scene* SceneManager::DontDestroyOnLoadScene() {
    SceneManagerState* s = State();
    return s ? s->keep.get() : nullptr;
}

}  // namespace engine
