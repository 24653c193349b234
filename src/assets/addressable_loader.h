// AddressableLoader: the static facade through which the scripts and the client's own components
// load content from the asset package - object templates (instantiated below the dormant load
// root, then moved to their parent), scenes, texts (game data files under "Assets/Data/"
// deciphered), sprites, audio clips, textures, and sprites decoded from Base64 data URLs.
//
// Keys: an asset is addressed by an AssetReference (tried first when given) or by its file key,
// the project path starting with "Assets/". Every load ends on the main thread, through its
// callback or its task, with the result or none; nothing throws into the caller. A callback that
// throws is logged as "LuaException: " + its message (textures: "Lua callback exception: ") and
// the load still counts as finished.
//
// References: an asset loaded through LoadAsset/LoadSprite/LoadAudioClip/LoadTexture stays held in
// the package until Release(asset) (the loader keeps the load's operation alive until then, one
// hold per load); LoadText copies the text out and releases its asset itself.
// Instances made by LoadPrefab are tracked and released by Destroy or ClearReleasableGameObjects;
// sprites given to TrackSprite are released by ClearSprites once their owner is gone. A load task
// that is stopped gives back what it held.
//
// Counters (for the background download, which waits while the game loads): object-template,
// asset and texture loads in progress, scene loads and unloads in progress. They fall when a load
// ends, whatever the outcome.
//
// Main thread only; all state is static and lives for the process.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_reference.h"
#include "assets/owned_handle.h"
#include "platform/content/addressables.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/task.h"
#include "util/singleton.h"

// The dormant parent of new template instances: its scene object deactivates itself when created,
// so an instance's components stay asleep until it is moved to its real parent.
class AddressableLoadRoot : public SingletonMonoDontDestroy<AddressableLoadRoot> {
protected:
    void SingletonAwake() override;
};

struct ImageTracker {
    engine::Ref<engine::Object> obj;         // the sprite's user
    std::shared_ptr<content::Sprite> sprite;
};

class AddressableLoader {
public:
    template <class T>
    using AssetCallback = std::function<void(std::shared_ptr<T>)>;
    using PrefabCallback = std::function<void(engine::SceneObject*)>;
    using TextCallback = std::function<void(const std::optional<std::string>& text)>;
    using SceneCallback = std::function<void(const std::optional<content::SceneInstance>& scene)>;
    using SceneNameCallback = std::function<void(const std::string& sceneName)>;

    // --- properties ---
    static int assetLoadingCount() { return m_assetLoadingCounter; }
    static bool isLoadingScene() { return m_loadingSceneOp > 0; }
    static bool isUnloadingScene() { return m_unloadingSceneOp > 0; }
    static bool isUnloading() { return s_isUnloading; }

    // The key itself when it starts with "Assets/", otherwise "Assets/" + key.
    static std::string ValidateFileKey(std::string_view fileKey);

    // --- object templates ---
    // Instantiates below the load root, then moves the instance below `parent` (none: a root)
    // with the given local position and rotation. None when nothing was found, the handle became
    // invalid, or `parent` was given and destroyed meanwhile (the instance is released then).
    static engine::Task<engine::Ref<engine::SceneObject>> LoadPrefab(std::string fileKey, std::optional<AssetReference> asset,
                                                                     engine::SceneObject* parent, engine::Vector3 position,
                                                                     engine::Quaternion rotation);
    // The same with a callback; `releasable` is accepted and has no effect (every instance is tracked).
    static void LoadPrefab(std::string fileKey, std::optional<AssetReference> asset, engine::SceneObject* parent,
                           engine::Vector3 position, engine::Quaternion rotation, PrefabCallback callback, bool releasable);

    // --- scenes ---
    static void LoadScene(AssetReference asset, engine::LoadSceneMode mode, SceneCallback callback);
    static engine::Task<std::optional<content::SceneInstance>> LoadSceneTask(AssetReference asset, engine::LoadSceneMode mode);
    // Calls back with the name, at once when no scene of that name was loaded through LoadScene.
    static void UnloadScene(std::string sceneName, SceneNameCallback callback);
    static engine::Task<void> UnloadSceneTask(std::string sceneName);

    // --- assets ---
    static void LoadText(std::string fileKey, std::optional<AssetReference> asset, TextCallback callback);
    static engine::Task<std::optional<std::string>> LoadTextTask(std::string fileKey, std::optional<AssetReference> asset);
    static void LoadSprite(std::string fileKey, std::optional<AssetReference> asset, AssetCallback<content::Sprite> callback) {
        LoadAsset<content::Sprite>(std::move(fileKey), std::move(asset), std::move(callback));
    }
    static void LoadAudioClip(std::string fileKey, std::optional<AssetReference> asset, AssetCallback<content::AudioClip> callback) {
        LoadAsset<content::AudioClip>(std::move(fileKey), std::move(asset), std::move(callback));
    }
    static void LoadTexture(std::string fileKey, std::optional<AssetReference> asset, AssetCallback<content::Texture2D> callback);
    // A sprite over the image of a data URL ("data:image/png;base64,..."); null (logged) for a text
    // without ',', bad Base64 or bytes that are no image.
    static std::shared_ptr<content::Sprite> LoadSpriteByBase64(std::string_view strBase64);

    // Integrity check, logging and counting, then the load by reference (first) or file key.
    template <class T>
    static engine::Task<std::shared_ptr<T>> LoadAsset(std::string fileKey, std::optional<AssetReference> asset);
    template <class T>
    static void LoadAsset(std::string fileKey, std::optional<AssetReference> asset, AssetCallback<T> callback);
    // By file key only, uncounted.
    template <class T>
    static engine::Task<std::shared_ptr<T>> LoadAssetAsync(std::string fileKey, std::optional<AssetReference> asset = std::nullopt);

    // --- releasing ---
    // One package reference of a loaded asset; false when the package does not know it.
    static bool Release(const content::Asset* asset);
    // Releases an instance made by LoadPrefab (destroying it), or destroys any other object.
    static void Destroy(engine::SceneObject* go);
    static void TrackSprite(engine::Object* obj, std::shared_ptr<content::Sprite> sprite);
    static void ClearSprites();
    static void ClearReleasableGameObjects();
    static engine::Task<void> ClearUnusedAssets(bool unloadUnusedAssets);

    // --- logging: every engine log message also goes to the crash-report log ---
    static void EnableLogging();
    static void DisableLogging();
    static bool loggingEnabled() { return m_logEnabled; }

    // True when the bundles the asset needs are on the device; otherwise reports the first missing
    // one as the BI event ("asset", "addr", "", address + "->" + bundle) and returns false.
    static bool CheckLocalIntegrity(const std::optional<AssetReference>& asset, const std::string& fileKey);

    // Inspection (tests, debug tools).
    static std::size_t releasableGameObjectCount() { return m_releasableGameObjects.size(); }
    static std::size_t imageTrackerCount() { return m_imageTrackers.size(); }
    static std::size_t loadedSceneCount() { return m_loadedScenes.size(); }
    // Test-only: forgets the tracked state (the package's references are not released).
    static void ResetForTests();

private:
    // Counts one load for as long as it lives.
    class Counting {
    public:
        explicit Counting(int& counter) : m_counter(&counter) { ++*m_counter; }
        ~Counting() { --*m_counter; }
        Counting(const Counting&) = delete;
        Counting& operator=(const Counting&) = delete;

    private:
        int* m_counter;
    };

    struct LoadedScene {
        content::SceneInstance scene;
        content::Handle<content::SceneInstance> load;  // keeps the load alive until the unload
    };
    // One hold per successful load of an asset: the package's operation lives while it is held.
    static void Hold(const content::Asset* asset, std::shared_ptr<content::detail::Operation> operation);

    static void LogLoad(const std::string& line);
    static void ReportCallbackFault(std::exception_ptr fault, const char* prefix);
    template <class F, class... Args>
    static void CallScript(const F& callback, const char* prefix, Args&&... args) {
        if (!callback) return;
        try {
            callback(std::forward<Args>(args)...);
        } catch (...) {
            ReportCallbackFault(std::current_exception(), prefix);
        }
    }
    template <class T>
    static engine::Task<void> RunWithCallback(engine::Task<std::shared_ptr<T>> load, AssetCallback<T> callback);

    static inline int m_assetLoadingCounter = 0;
    static inline int m_loadingSceneOp = 0;
    static inline int m_unloadingSceneOp = 0;
    static inline bool m_logEnabled = false;
    static inline int m_logListener = 0;
    static inline bool s_isUnloading = false;
    static inline std::vector<LoadedScene> m_loadedScenes;
    static inline std::multimap<const content::Asset*, std::shared_ptr<content::detail::Operation>> m_heldAssets;
    static inline std::vector<content::Handle<engine::Ref<engine::SceneObject>>> m_releasableGameObjects;
    static inline std::vector<ImageTracker> m_imageTrackers;
    static inline content::LocationList s_locationContainer;
};

// ---------------------------------------------------------------- templates

template <class T>
engine::Task<std::shared_ptr<T>> AddressableLoader::LoadAsset(std::string fileKey, std::optional<AssetReference> asset) {
    CheckLocalIntegrity(asset, fileKey);
    if (m_logEnabled) LogLoad("Loading asset " + fileKey);
    Counting counting(m_assetLoadingCounter);
    if (asset && asset->RuntimeKeyIsValid()) {
        OwnedHandle<std::shared_ptr<T>> byReference(content::Addressables::LoadAssetAsync<T>(asset->RuntimeKey()));
        co_await byReference.get();
        if (std::shared_ptr<T> loaded = byReference->Result()) {
            Hold(loaded.get(), byReference->op());  // the caller's reference now: Release(asset)
            byReference.Detach();
            co_return loaded;
        }
    }
    OwnedHandle<std::shared_ptr<T>> byKey(content::Addressables::LoadAssetAsync<T>(fileKey));
    co_await byKey.get();
    std::shared_ptr<T> loaded = byKey->Result();
    if (loaded) {
        Hold(loaded.get(), byKey->op());
        byKey.Detach();
    }
    co_return loaded;
}

template <class T>
engine::Task<void> AddressableLoader::RunWithCallback(engine::Task<std::shared_ptr<T>> load, AssetCallback<T> callback) {
    std::shared_ptr<T> result = co_await load;
    CallScript(callback, "LuaException: ", std::move(result));
}

template <class T>
void AddressableLoader::LoadAsset(std::string fileKey, std::optional<AssetReference> asset, AssetCallback<T> callback) {
    engine::StartTask(RunWithCallback<T>(LoadAsset<T>(std::move(fileKey), std::move(asset)), std::move(callback)));
}

template <class T>
engine::Task<std::shared_ptr<T>> AddressableLoader::LoadAssetAsync(std::string fileKey, std::optional<AssetReference> /*asset*/) {
    OwnedHandle<std::shared_ptr<T>> byKey(content::Addressables::LoadAssetAsync<T>(fileKey));
    co_await byKey.get();
    std::shared_ptr<T> loaded = byKey->Result();
    if (loaded) {
        Hold(loaded.get(), byKey->op());
        byKey.Detach();
    }
    co_return loaded;
}
