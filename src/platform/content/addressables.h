// The addressable-asset package: content catalogs, bundles on the device and on the content
// network, and asset loading by address, GUID or label.
//
//   auto init = Addressables::InitializeAsync({.packagedCatalog = dataDir / "content/catalog_1.45.1.json"});
//   co_await init;
//   auto text = Addressables::LoadAssetAsync<TextAsset>("Assets/Data/Hero.bytes");
//   co_await text;
//   Use(text.Result()->bytes());
//   text.Release();
//
// Catalogs: the package starts with the catalog the device has: the cached catalog of the same
// name when its MD5 matches its hash file and the app has every packaged bundle it names, else the
// packaged one (such a cached pair is deleted); an update never confirmed is rolled back first
// (catalog_files.h). CheckForCatalogUpdates fetches the remote hash file and names the catalogs whose hash
// differs; UpdateCatalogs fetches those catalogs, checks them against that hash and their
// content, stores them in the catalog cache folder (JSON, then hash; each crash-safely) and puts
// them in use. A downloaded catalog that marks a bundle as packaged which the app lacks is
// refused; so is such a cached catalog at start (the packaged one is used, DroppedCachedCatalog).
//
// Bundles: packaged bundles are read from the packaged folder; remote bundles are downloaded into
// the bundle cache (BundleCache). Everything downloaded is checked (size and MD5) before it enters
// the cache; a cached bundle whose check fails when it is loaded is removed and downloaded again,
// never loaded. Downloads retry (settings.bundleRetryCount); each attempt goes through the web
// request override, so a rewriting hook sees every attempt. A bundle is downloaded at most once at
// a time, however many operations need it.
//
// All operations complete on the main thread in a later frame (operation.h); failures are logged
// with "[Addressable]" and reported through the handle's status and error chain, never thrown.
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content/assets.h"
#include "platform/content/bundle_cache.h"
#include "platform/content/operation.h"
#include "platform/content/resource_locator.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/web_request.h"

namespace engine {
class SceneObject;
}

namespace content {

struct Settings {
    // The packaged catalog ("<folder>/catalog_<version>.json"); its hash file may sit beside it.
    // Packaged bundle load paths are relative to its folder.
    std::filesystem::path packagedCatalog;
    std::filesystem::path catalogCacheFolder;  // empty: <persistent data>/content_catalogs
    std::filesystem::path bundleCacheFolder;   // empty: <persistent data>/bundle_cache
    int catalogTimeoutMs = 15000;
    int bundleTimeoutMs = 120000;
    int connectTimeoutMs = 10000;
    int bundleRetryCount = 2;          // further attempts after a failed one
    int maxConcurrentDownloads = 4;
    std::int64_t maxCatalogBytes = 64ll << 20;
    std::string caFile;                // trusted roots for https ("" the system's)
};

// Called with the options of every web request the package is about to send (catalog hash,
// catalog, each bundle attempt); it may change the URL, add headers, set the certificate check.
using WebRequestOverride = std::function<void(engine::WebRequestOptions& request)>;

struct InstantiationParameters {
    engine::SceneObject* parent = nullptr;
    std::optional<engine::Vector3> position;      // world
    std::optional<engine::Quaternion> rotation;   // world
    bool instantiateInWorldSpace = false;         // false: keep the template's local placement under the parent
};

struct SceneInstance {
    engine::Scene* scene = nullptr;
    std::string name;
    int handle = 0;
    bool IsValid() const { return scene != nullptr && scene->isLoaded(); }
};

enum class ProviderEventKind { Started, Completed, Destroyed };
// A provider of the package began, finished (success, error text) or let go of a location (bundles
// and assets; listeners filter by location.resourceType).
using ProviderListener = std::function<void(ProviderEventKind kind, const ResourceLocation& location, bool success,
                                            const std::string& error)>;

class Addressables {
public:
    static Handle<LocatorPtr> InitializeAsync(const Settings& settings);
    static bool IsInitialized();
    // Why the last InitializeAsync did not start with the cached catalog: damaged, naming a
    // packaged bundle the app lacks, or an update whose content never arrived ("" when it used
    // the cached catalog or there was none).
    static std::string DroppedCachedCatalog();
    // The content of the last catalog update is on the device: later starts keep that catalog.
    // Until then a start goes back to the catalog in use before the update (catalog_files.h).
    static void ConfirmCatalogUpdates();
    static const Settings& settings();

    static void SetWebRequestOverride(WebRequestOverride hook);
    static std::vector<LocatorPtr> ResourceLocators();

    // Ids of the catalogs with a newer version on the content network ([] when up to date).
    static Handle<std::vector<std::string>> CheckForCatalogUpdates();
    // Updates the named catalogs (all that the last check named when empty); the result is the new
    // locators.
    static Handle<std::vector<LocatorPtr>> UpdateCatalogs(const std::vector<std::string>& catalogIds = {});

    // Bytes still to download for the keys (union: each bundle once). Fails only when none of the
    // keys is known.
    static Handle<std::int64_t> GetDownloadSizeAsync(const std::vector<std::string>& keys);
    // The same at once, for callers that must block; false (bytes 0, logged) when the package is
    // not initialised or none of the keys is known.
    static bool GetDownloadSizeNow(const std::vector<std::string>& keys, std::int64_t& bytes, std::string* error = nullptr);
    // Brings every remote bundle the keys (union) or locations need into the bundle cache. Byte
    // progress in GetDownloadStatus / PercentComplete, monotone, 1 at the end. The result is
    // true on success. autoReleaseHandle releases the handle after its completion callbacks.
    static Handle<bool> DownloadDependenciesAsync(const std::vector<std::string>& keys, bool autoReleaseHandle = false);
    static Handle<bool> DownloadDependenciesAsync(const LocationList& locations, bool autoReleaseHandle = false);

    // Locations of the keys (union, each once), of `type` when given. Unknown keys give no
    // locations; the operation still succeeds.
    static Handle<LocationList> LoadResourceLocationsAsync(const std::vector<std::string>& keys, std::string_view type = {});

    // Loads an asset (of class T: TextAsset, Texture2D, Sprite, AudioClip, DataAsset,
    // TemplateAsset, SceneAsset, Asset, or a registered class) by key or location. Loads of the
    // same location and class share one operation (its reference count grows).
    template <class T>
    static Handle<std::shared_ptr<T>> LoadAssetAsync(const std::string& key) {
        return Handle<std::shared_ptr<T>>(LoadAssetCore(key, nullptr, T::TYPE_NAME));
    }
    template <class T>
    static Handle<std::shared_ptr<T>> LoadAssetAsync(const LocationPtr& location) {
        return Handle<std::shared_ptr<T>>(LoadAssetCore({}, location, T::TYPE_NAME));
    }

    // Loads a template and instantiates it; releasing the handle (or ReleaseInstance) destroys the
    // instance. Fails when the parent has been destroyed by then.
    static Handle<engine::Ref<engine::SceneObject>> InstantiateAsync(const std::string& key, const InstantiationParameters& parameters = {});
    // Destroys an instance made by InstantiateAsync and releases its handle; false when the
    // package did not make it (the caller destroys it then).
    static bool ReleaseInstance(engine::SceneObject* instance);

    // Loads a scene asset and loads it into the engine. activateOnLoad makes it the active scene.
    // priority is accepted for callers that pass one; loads run in request order.
    static Handle<SceneInstance> LoadSceneAsync(const std::string& key, engine::LoadSceneMode mode = engine::LoadSceneMode::Single,
                                                bool activateOnLoad = true, int priority = 100);
    // Unloads a scene loaded by LoadSceneAsync and releases its load handle; fails for a scene the
    // package did not load.
    static Handle<SceneInstance> UnloadSceneAsync(const SceneInstance& scene);

    // Releases one reference of the load that produced `asset`; false when unknown.
    static bool Release(const Asset* asset);
    template <class T>
    static bool Release(Handle<T>& handle) { return handle.Release(); }

    static int AddProviderListener(ProviderListener listener);
    static void RemoveProviderListener(int token);

    // Where downloaded catalogs are kept.
    static std::filesystem::path CatalogCacheFolder();
    // Names of the bundles loaded now (in memory), in load order.
    static std::vector<std::string> LoadedBundleNames();
    // Operations still referenced (leak checks; 0 after everything was released).
    static int ActiveOperationCount();

    // Test-only: forgets everything (operations, catalogs, listeners, hook); waits for the
    // package's worker jobs to finish first.
    static void ResetForTests();

private:
    static std::shared_ptr<detail::ValueOperation<std::shared_ptr<Asset>>> LoadAssetCore(const std::string& key, LocationPtr location,
                                                                                      std::string_view type);
};

}  // namespace content
