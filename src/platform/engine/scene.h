// Scenes: named sets of root objects. The engine starts with the boot scene "Boot" active.
//
// Loading a scene in Single mode unloads every other loaded scene first (their objects are
// destroyed), except the objects kept across loads (DontDestroyOnLoad), which live in a scene of
// their own. Scenes are built by registered builders (the content layer registers its scenes).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/sibling_list.h"

namespace engine {

class SceneObject;

std::size_t& RootSlot(SceneObject* root);

class Scene {
public:
    const std::string& name() const { return m_name; }
    int handle() const { return m_handle; }
    bool isLoaded() const { return m_loaded; }
    // Root objects in order (destroyed ones already removed).
    const std::vector<SceneObject*>& rootObjects() const { return m_roots.items(); }

private:
    friend class SceneManager;
    friend class SceneObject;
    friend class Node;
    friend class Engine;
    std::string m_name;
    int m_handle = 0;
    bool m_loaded = true;
    SiblingList<SceneObject, &RootSlot> m_roots;
};

enum class LoadSceneMode { Single, Additive };

// The engine's scenes (held by the Engine; reached through SceneManager).
struct SceneManagerState {
    std::vector<std::unique_ptr<Scene>> loaded;  // load order
    std::unique_ptr<Scene> keep;                 // objects kept across scene loads
    Scene* active = nullptr;
    int nextHandle = 1;
    std::vector<std::unique_ptr<Scene>> unloaded;  // kept until the engine goes: callers may hold them
};

class SceneManager {
public:
    using Builder = std::function<void(Scene&)>;

    // A builder creates the scene's objects; it runs with the new scene active.
    static void RegisterBuilder(const std::string& name, Builder builder);
    static bool HasBuilder(const std::string& name);

    // Loads a registered scene. Returns null (and logs) for an unknown name.
    static Scene* LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    // An empty scene, loaded additively.
    static Scene* CreateScene(const std::string& name);
    static bool SetActiveScene(Scene* scene);
    static Scene* GetActiveScene();
    static Scene* GetSceneByName(const std::string& name);
    // Destroys the scene's objects and removes it. The active scene moves to the first loaded one.
    // Unloading the last scene besides the kept-objects scene is refused.
    static bool UnloadScene(Scene* scene);
    // Loaded scenes in load order; the kept-objects scene is not among them.
    static std::vector<Scene*> LoadedScenes();
    static int sceneCount();

    // Moves a root object (or the root of a child) into the kept-objects scene.
    static void DontDestroyOnLoad(SceneObject* object);
    static Scene* DontDestroyOnLoadScene();
};

}  // namespace engine
