/*
 * Loads prefabs, scenes, texts and textures through content::Addressables and keeps the references
 * that must be given back later. Coroutines wait for the package's handles, and the callback
 * versions start such a coroutine and hand its result to a script. A successful prefab, scene or
 * texture load moves its reference into shared bookkeeping, and Destroy, UnloadScene or Release
 * gives it back. ClearUnusedAssets sweeps up entries whose scene object or tracked object has
 * died. The bookkeeping is changed without a lock, so the calls belong on one thread.
 */
#include "assets/addressable_loader.h"

#include <algorithm>

#include "assets/addressable_bi.h"
#include "assets/crypt.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "sdk/firebase_manager.h"

namespace {

using engine::Log;

// substr cuts the count to what is there, so a text shorter than the prefix simply compares
// unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view s, std::string_view suffix) {
    // The size test must come first: for a shorter text the subtraction would wrap and compare
    // would throw.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Standard Base64 (RFC 4648); blanks are skipped, '=' may only end the text. False on anything else.
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
    // Each symbol adds six bits to buffer, and a byte leaves as soon as eight are held. For
    // "TWFu", the values 19 and 22 make 1238 with 12 bits held; shifted right by 4 that is 77,
    // 'M', and 4 bits wait for the next symbol. The whole group gives 'M', 'a', 'n'.
    out.clear();
    out.reserve(text.size() / 4 * 3);
    // Old bits fall off the top of the unsigned value without harm, since at most 12 bits are in
    // use at a time.
    std::uint32_t buffer = 0;
    int bits = 0;
    int symbols = 0;
    int padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        int value;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '+') value = 62;
        else if (c == '/') value = 63;
        else if (c == '=') {
            // Padding counts as a symbol but adds no bits: "TQ==" has four symbols, two of them
            // padding, and yields the single byte 77.
            ++padding;
            ++symbols;
            continue;
        } else {
            return false;
        }
        if (padding > 0) return false;  // data after padding
        ++symbols;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    // Only whole groups of four pass, so "TQ" without its padding fails, while an empty text
    // passes with no bytes. On false, out may already hold some bytes and must not be used.
    return symbols % 4 == 0 && padding <= 2;
}

}  // namespace

// LoadPrefab creates its instances beneath this inactive object and moves them to their real
// parent once they are loaded and registered.
void AddressableLoadRoot::SingletonAwake() { sceneObject().SetActive(false); }

// Adds the prefix only where it is missing, so a key may pass through twice: "Data/a.txt" becomes
// "Assets/Data/a.txt" and then stays as it is. The match is case-sensitive, so "assets/a" becomes
// "Assets/assets/a".
std::string AddressableLoader::ValidateFileKey(std::string_view fileKey) {
    if (StartsWith(fileKey, "Assets/")) return std::string(fileKey);
    return "Assets/" + std::string(fileKey);
}

void AddressableLoader::LogLoad(const std::string& line) {
    Log::Info(line);
    Vantio::FirebaseManager::Instance().CrashlyticsLog(line);
}

// An exception_ptr can only be read by rethrowing it, so it is thrown and caught again here and
// ends as a log line. The pointer must not be null, as rethrow_exception requires. The second
// catch covers thrown values that are not std::exception and so have no text.
void AddressableLoader::ReportCallbackFault(std::exception_ptr fault, const char* prefix) {
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        Log::Error(std::string(prefix) + e.what());
    } catch (...) {
        Log::Error(std::string(prefix) + "unknown exception");
    }
}

// ---------------------------------------------------------------- integrity check

bool AddressableLoader::CheckLocalIntegrity(const std::optional<AssetReference>& asset, const std::string& fileKey) {
    // A valid reference wins over the file key. The file key is used as given, without
    // ValidateFileKey, so the caller must pass the full "Assets/..." form if the catalog uses it.
    const std::string key = asset && asset->RuntimeKeyIsValid() ? asset->RuntimeKey() : fileKey;
    if (key.empty()) return false;
    content::LocationPtr location;
    for (const auto& locator : content::Addressables::ResourceLocators()) {
        // The container is shared scratch space, so it is emptied before each locator is asked.
        // The first locator that knows the key decides, and later ones are not consulted.
        s_locationContainer.clear();
        if (locator->Locate(key, {}, s_locationContainer) && !s_locationContainer.empty()) {
            location = s_locationContainer.front();
            break;
        }
    }
    s_locationContainer.clear();
    // A key that no locator knows counts as not intact, just like an empty key.
    if (!location) return false;
    if (!location->HasDependencies()) return true;
    for (const auto& dependency : location->dependencies) {
        if (!dependency->bundle) continue;
        // A size above zero means the bundle still has to be downloaded. The first such bundle
        // ends the check, so one call reports at most one event, with a message such as
        // "location->bundle".
        if (content::ComputeBundleDownloadSize(*dependency) > 0) {
            AddressableBI::Send("asset", "addr", "", location->primaryKey + "->" + dependency->primaryKey);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- templates

engine::Task<engine::Ref<engine::SceneObject>> AddressableLoader::LoadPrefab(std::string fileKey, std::optional<AssetReference> asset,
                                                                             engine::SceneObject* parent, engine::Vector3 position,
                                                                             engine::Quaternion rotation) {
    // Noted before the first wait, because a null Ref alone cannot tell "no parent was asked for"
    // from "the parent died during the load". The first goes on without a parent; the second
    // destroys the instance.
    const bool hasParent = parent != nullptr;
    const engine::Ref<engine::SceneObject> parentRef(parent);
    Counting counting(m_assetLoadingCounter);
    AddressableLoadRoot* root = AddressableLoadRoot::Instance();
    engine::Ref<AddressableLoadRoot> rootRef(root);

    OwnedHandle<engine::Ref<engine::SceneObject>> handle;
    engine::SceneObject* instance = nullptr;
    // Serves both attempts below. It uses rootRef unchecked, so each caller tests it first.
    auto instantiate = [&](const std::string& key) {
        content::InstantiationParameters parameters;
        parameters.parent = &rootRef->sceneObject();
        parameters.instantiateInWorldSpace = false;
        handle = OwnedHandle<engine::Ref<engine::SceneObject>>(content::Addressables::InstantiateAsync(key, parameters));
    };
    if (asset && asset->RuntimeKeyIsValid() && rootRef) {
        Log::Info("Addressable LoadPrefab " + fileKey + ", " + asset->AssetGUID());
        instantiate(asset->RuntimeKey());
        // The handle may become invalid while frames pass, so it is tested again after each wait,
        // before its result is read. In that case the load ends with null and the file key is not
        // tried.
        while (handle->IsValid() && !handle->IsDone()) {
            co_await engine::NextFrame{};
            if (!handle->IsValid()) {
                Log::Warning("Invalid handle while loading " + fileKey);
                co_return nullptr;
            }
        }
        instance = handle->Result().Get();
        // A reference that gave no instance is let go here, and the file key gets its turn below.
        if (!instance) handle.Release();
    }
    // Reached when the reference was absent, invalid or without result. The root is tested again
    // because it may have died during the first wait; with no root, neither attempt runs and the
    // result is null.
    if (!instance && rootRef) {
        fileKey = ValidateFileKey(fileKey);
        instantiate(fileKey);
        while (handle->IsValid() && !handle->IsDone()) {
            co_await engine::NextFrame{};
            if (!handle->IsValid()) {
                Log::Warning("Invalid handle while loading " + fileKey);
                co_return nullptr;
            }
        }
        instance = handle->Result().Get();
        if (!instance) handle.Release();
    }
    if (!instance) co_return nullptr;

    // From here the list holds the reference instead of the local owner. Destroy gives it back on
    // request, and ClearReleasableGameObjects does so once the instance has died.
    const content::Handle<engine::Ref<engine::SceneObject>> tracked = handle.Detach();
    if (std::find(m_releasableGameObjects.begin(), m_releasableGameObjects.end(), tracked) != m_releasableGameObjects.end())
        Log::Error("handle " + instance->name() + " has registered");
    m_releasableGameObjects.push_back(tracked);

    if (hasParent && !parentRef) {
        // Released through its handle, so the package lets go of the template too.
        Destroy(instance);
        co_return nullptr;
    }
    // The parent is set first, because the position and rotation that follow are local to it.
    instance->node().SetParent(parentRef ? &parentRef->node() : nullptr, false);
    instance->node().SetLocalPosition(position);
    instance->node().SetLocalRotation(rotation);
    co_return engine::Ref<engine::SceneObject>(instance);
}

void AddressableLoader::LoadPrefab(std::string fileKey, std::optional<AssetReference> asset, engine::SceneObject* parent,
                                   engine::Vector3 position, engine::Quaternion rotation, PrefabCallback callback, bool /*releasable*/) {
    // Run takes its arguments by value, so they live in the coroutine's frame across the waits,
    // after the caller has returned. A capturing lambda would not give its captures that lifetime.
    struct Runner {
        static engine::Task<void> Run(engine::Task<engine::Ref<engine::SceneObject>> load, PrefabCallback callback) {
            const engine::Ref<engine::SceneObject> instance = co_await load;
            CallScript(callback, "LuaException: ", instance.Get());
        }
    };
    engine::StartTask(Runner::Run(LoadPrefab(std::move(fileKey), std::move(asset), parent, position, rotation), std::move(callback)));
}

// ---------------------------------------------------------------- scenes

engine::Task<std::optional<content::SceneInstance>> AddressableLoader::LoadSceneTask(AssetReference asset, engine::LoadSceneMode mode) {
    if (m_logEnabled) LogLoad("loading scene");
    Counting counting(m_loadingSceneOp);
    OwnedHandle<content::SceneInstance> load(content::Addressables::LoadSceneAsync(asset.RuntimeKey(), mode, true, 100));
    co_await load.get();
    // On failure the reference stays with load, which goes out of scope here, and no scene is
    // listed.
    if (load->Status() != content::OperationStatus::Succeeded) co_return std::nullopt;
    // Read before Detach, after which load no longer holds the handle.
    const content::SceneInstance scene = load->Result();
    // The load's reference is the scene's: UnloadScene gives it back.
    m_loadedScenes.push_back({scene, load.Detach()});
    co_return scene;
}

void AddressableLoader::LoadScene(AssetReference asset, engine::LoadSceneMode mode, SceneCallback callback) {
    struct Runner {
        static engine::Task<void> Run(engine::Task<std::optional<content::SceneInstance>> load, SceneCallback callback) {
            // A failed load also reaches the callback, as nullopt.
            const std::optional<content::SceneInstance> scene = co_await load;
            CallScript(callback, "LuaException: ", scene);
        }
    };
    engine::StartTask(Runner::Run(LoadSceneTask(std::move(asset), mode), std::move(callback)));
}

engine::Task<void> AddressableLoader::UnloadSceneTask(std::string sceneName) {
    if (m_logEnabled) LogLoad("Unloading scene " + sceneName);
    Counting counting(m_unloadingSceneOp);
    // Scenes are found by name alone. If one name was loaded twice, the earlier load is unloaded
    // first, and an unknown name ends the task without an error.
    auto it = std::find_if(m_loadedScenes.begin(), m_loadedScenes.end(), [&](const LoadedScene& s) { return s.scene.name == sceneName; });
    if (it == m_loadedScenes.end()) co_return;
    // The entry is copied and removed before the wait below, so a second call for the same name
    // during the unload cannot find it and give its reference back twice.
    const LoadedScene loaded = *it;
    m_loadedScenes.erase(it);
    // A scene that is no longer valid cannot be unloaded through the package, so the reference of
    // its load is released directly.
    if (!loaded.scene.IsValid()) {
        content::Handle<content::SceneInstance> load = loaded.load;
        load.Release();
        co_return;
    }
    // Unloading gives the load's reference back.
    OwnedHandle<content::SceneInstance> unload(content::Addressables::UnloadSceneAsync(loaded.scene));
    co_await unload.get();
}

void AddressableLoader::UnloadScene(std::string sceneName, SceneNameCallback callback) {
    struct Runner {
        static engine::Task<void> Run(std::string name, SceneNameCallback callback) {
            // The callback gets the name in either case, whether a scene was unloaded or none of
            // that name was listed.
            co_await UnloadSceneTask(name);
            CallScript(callback, "LuaException: ", name);
        }
    };
    engine::StartTask(Runner::Run(std::move(sceneName), std::move(callback)));
}

// ---------------------------------------------------------------- texts, textures, Base64

engine::Task<std::optional<std::string>> AddressableLoader::LoadTextTask(std::string fileKey, std::optional<AssetReference> asset) {
    // The prefix is added before the test on the folder below, so "Data/item.bytes" and
    // "Assets/Data/item.bytes" are treated alike.
    fileKey = ValidateFileKey(fileKey);
    const std::shared_ptr<content::TextAsset> textAsset = co_await LoadAsset<content::TextAsset>(fileKey, asset);
    if (!textAsset) co_return std::nullopt;
    std::optional<std::string> text;
    // Only ".bytes" files under "Assets/Data/" may be encrypted, and content that is already JSON
    // is taken as plain text. "Assets/Data/item.txt" therefore skips this block.
    if (EndsWith(fileKey, ".bytes") && StartsWith(fileKey, "Assets/Data/")) {
        const std::vector<std::uint8_t>& bytes = textAsset->bytes();
        if (!bytes.empty() && !Crypt::IsJson(std::span<const std::uint8_t>(bytes))) {
            std::vector<std::uint8_t> plain = bytes;  // the asset itself stays as loaded
            Crypt::CryptBytes(plain);
            // Invalid UTF-8 becomes U+FFFD, as a UTF-8 decoder gives it.
            text = Utf16ToUtf8Lossless(Utf8ToUtf16Lossless(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size())));
        }
    }
    // Covers the plain files and also a decryption that gave nothing. An empty string can thus be
    // a valid result, while nullopt means that the asset did not load.
    if (!text || text->empty()) text = textAsset->text();
    // The text is a copy: the asset is not needed any more.
    Release(textAsset.get());
    co_return text;
}

void AddressableLoader::LoadText(std::string fileKey, std::optional<AssetReference> asset, TextCallback callback) {
    struct Runner {
        static engine::Task<void> Run(engine::Task<std::optional<std::string>> load, TextCallback callback) {
            const std::optional<std::string> text = co_await load;
            CallScript(callback, "LuaException: ", text);
        }
    };
    engine::StartTask(Runner::Run(LoadTextTask(std::move(fileKey), std::move(asset)), std::move(callback)));
}

void AddressableLoader::LoadTexture(std::string fileKey, std::optional<AssetReference> asset, AssetCallback<content::Texture2D> callback) {
    struct Runner {
        static engine::Task<void> Run(std::string fileKey, std::optional<AssetReference> asset, AssetCallback<content::Texture2D> callback) {
            if (m_logEnabled) LogLoad("Loading asset " + fileKey);
            std::shared_ptr<content::Texture2D> texture;
            // A valid reference is loaded directly and the file key is not tried after it, unlike
            // in LoadPrefab.
            if (asset && asset->RuntimeKeyIsValid()) {
                Counting counting(m_assetLoadingCounter);
                OwnedHandle<std::shared_ptr<content::Texture2D>> load(content::Addressables::LoadAssetAsync<content::Texture2D>(asset->RuntimeKey()));
                co_await load.get();
                texture = load->Result();
                // Only a loaded texture moves the reference into the held assets, from where
                // Release gives it back. Otherwise it stays with load, which ends with this block.
                if (texture) Hold(texture.get(), load.Detach().op());
            } else {
                fileKey = ValidateFileKey(fileKey);
                // The key is looked up first, so an unknown one gives a null texture without
                // starting a load. The inner block drops the lookup's handle before the load
                // begins; only the flag is kept.
                bool located = false;
                {
                    Counting counting(m_assetLoadingCounter);
                    OwnedHandle<content::LocationList> locations(content::Addressables::LoadResourceLocationsAsync({fileKey}));
                    co_await locations.get();
                    located = !locations->Result().empty();
                }
                if (located) {
                    Counting counting(m_assetLoadingCounter);
                    OwnedHandle<std::shared_ptr<content::Texture2D>> load(content::Addressables::LoadAssetAsync<content::Texture2D>(fileKey));
                    co_await load.get();
                    texture = load->Result();
                    if (texture) Hold(texture.get(), load.Detach().op());
                }
            }
            // Reached on success and on a failed lookup or load alike, so the script must expect a
            // null texture.
            CallScript(callback, "Lua callback exception: ", std::move(texture));
        }
    };
    engine::StartTask(Runner::Run(std::move(fileKey), std::move(asset), std::move(callback)));
}

std::shared_ptr<content::Sprite> AddressableLoader::LoadSpriteByBase64(std::string_view strBase64) {
    // The data is what lies between the first comma and the next one, if there is one:
    // "data:image/png;base64,AAAA,x" gives "AAAA". The part before the first comma is not
    // examined, so the image type comes from the bytes alone.
    const std::size_t comma = strBase64.find(',');
    if (comma == std::string_view::npos) {
        Log::Error("[Addressable]LoadSpriteByBase64: the text is not a data URL (no ',')");
        return nullptr;
    }
    std::string_view field = strBase64.substr(comma + 1);
    if (const std::size_t next = field.find(','); next != std::string_view::npos) field = field.substr(0, next);
    std::vector<std::uint8_t> image;
    if (!DecodeBase64(field, image)) {
        Log::Error("[Addressable]LoadSpriteByBase64: the data is not Base64");
        return nullptr;
    }
    std::string error;
    auto texture = content::Texture2D::Decode(image, &error);
    if (!texture) {
        Log::Error("[Addressable]LoadSpriteByBase64: " + error);
        return nullptr;
    }
    // Nothing was loaded through the package here, so no hold is recorded; the sprite takes over
    // the texture.
    return content::Sprite::Whole(std::move(texture));
}

// ---------------------------------------------------------------- releasing

void AddressableLoader::Hold(const content::Asset* asset, std::shared_ptr<content::detail::Operation> operation) {
    // The operation is stored under the asset's address, so that Release can find it when given
    // nothing but the asset. A null asset or operation is ignored.
    if (asset && operation) m_heldAssets.emplace(asset, std::move(operation));
}

// The return value is the package's answer, not whether a hold was found; a null asset gives
// false.
bool AddressableLoader::Release(const content::Asset* asset) {
    if (!asset) return false;
    auto held = m_heldAssets.find(asset);
    const bool released = content::Addressables::Release(asset);
    // Let go of the hold only after the package has dropped the reference it belongs to.
    if (held != m_heldAssets.end()) m_heldAssets.erase(held);
    return released;
}

void AddressableLoader::Destroy(engine::SceneObject* go) {
    if (!go) return;
    // The entry leaves the list first, so a later ClearReleasableGameObjects cannot release the
    // same handle again. Invalid handles are passed over, as their result must not be read.
    auto it = std::find_if(m_releasableGameObjects.begin(), m_releasableGameObjects.end(),
                           [go](const content::Handle<engine::Ref<engine::SceneObject>>& h) { return h.IsValid() && h.Result().Get() == go; });
    if (it != m_releasableGameObjects.end()) m_releasableGameObjects.erase(it);
    // An object that the package did not instantiate is refused there and destroyed as an ordinary
    // scene object.
    if (!content::Addressables::ReleaseInstance(go)) engine::Destroy(go);
}

// Ties a sprite's reference to the life of the object that shows it. Each call adds an entry, and
// ClearSprites releases once per entry, so track a sprite once for each reference taken.
void AddressableLoader::TrackSprite(engine::Object* obj, std::shared_ptr<content::Sprite> sprite) {
    if (!obj || !obj->IsAlive() || !sprite) return;
    m_imageTrackers.push_back({engine::Ref<engine::Object>(obj), std::move(sprite)});
}

void AddressableLoader::ClearSprites() {
    // Runs backwards, so erasing an entry shifts only those already visited. With entry 1 of three
    // dead, entry 2 moves to place 1 after it was checked, and entry 0 is still to come.
    for (std::size_t i = m_imageTrackers.size(); i-- > 0;) {
        if (m_imageTrackers[i].obj) continue;
        // Released before the entry is erased, because the entry's shared pointer keeps the sprite
        // alive during the call.
        if (m_imageTrackers[i].sprite) Release(m_imageTrackers[i].sprite.get());
        m_imageTrackers.erase(m_imageTrackers.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void AddressableLoader::ClearReleasableGameObjects() {
    for (std::size_t i = m_releasableGameObjects.size(); i-- > 0;) {
        auto& handle = m_releasableGameObjects[i];
        if (!handle.IsValid()) {
            m_releasableGameObjects.erase(m_releasableGameObjects.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (handle.Result().Get() != nullptr) continue;  // still alive
        // The copy is needed because erasing invalidates the reference into the list. Releasing
        // comes last, when the list no longer names the handle.
        content::Handle<engine::Ref<engine::SceneObject>> doomed = handle;
        m_releasableGameObjects.erase(m_releasableGameObjects.begin() + static_cast<std::ptrdiff_t>(i));
        doomed.Release();
    }
}

engine::Task<void> AddressableLoader::ClearUnusedAssets(bool unloadUnusedAssets) {
    // Lives in the coroutine's frame, so the flag stays set across the wait below and is cleared
    // even if a step throws.
    struct Unloading {
        Unloading() { s_isUnloading = true; }
        ~Unloading() { s_isUnloading = false; }
    } unloading;
    ClearReleasableGameObjects();
    ClearSprites();
    if (unloadUnusedAssets) {
        // The package frees an asset, and a bundle, when its last reference goes, so what nothing
        // references is already gone; the wait keeps the frame boundary callers rely on.
        co_await engine::NextFrame{};
    }
}

// ---------------------------------------------------------------- logging

void AddressableLoader::EnableLogging() {
    // A second registration would overwrite the saved id, and the first listener could then no
    // longer be removed.
    if (m_logEnabled) return;
    m_logEnabled = true;
    // While enabled, each engine log message is also passed to Crashlytics, not just the loader's
    // own lines.
    m_logListener = Log::AddMessageListener([](const std::string& message, const std::string&, engine::LogType) {
        Vantio::FirebaseManager::Instance().CrashlyticsLog(message);
    });
}

void AddressableLoader::DisableLogging() {
    if (!m_logEnabled) return;
    m_logEnabled = false;
    Log::RemoveMessageListener(m_logListener);
    m_logListener = 0;
}

void AddressableLoader::ResetForTests() {
    // Called first because it needs the saved id to remove the listener. The rest resets the
    // counters and empties the lists, with no call to the package's release functions.
    DisableLogging();
    m_assetLoadingCounter = 0;
    m_loadingSceneOp = 0;
    m_unloadingSceneOp = 0;
    s_isUnloading = false;
    m_loadedScenes.clear();
    m_heldAssets.clear();
    m_releasableGameObjects.clear();
    m_imageTrackers.clear();
    s_locationContainer.clear();
}
