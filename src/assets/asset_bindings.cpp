// The content kinds, asset references and the AddressableLoader facade as scripts see them (see
// asset_bindings.h for the shapes).
#include "assets/asset_bindings.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "assets/addressable_loader.h"
#include "assets/asset_reference.h"
#include "assets/asset_script_callback.h"
#include "platform/content/addressables.h"
#include "platform/content/assets.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"

namespace {

using assetbind::Held;
using assetbind::ToCallback;
using Life = std::shared_ptr<lua::detail::Life>;

// The calling environment's life: loads that end after it closed must not hand anything to it.
Life LifeOf(lua_State* L) { return lua::detail::CoreOf(L)->life; }

// A template instance goes to the script while its environment lives; afterwards nobody can reach
// it any more, so it is released instead of staying in the scene.
AddressableLoader::PrefabCallback PrefabReceiver(lua_State* L, lua::Function callback) {
    // The shared life object is captured instead of L, because the load may end after the Lua
    // state is closed. The flag can still be read then.
    return [life = LifeOf(L), callback = std::move(callback)](engine::SceneObject* go) {
        // This check comes before any use of the callback, which belongs to the environment that
        // may be gone.
        if (!life->alive) {
            if (go) AddressableLoader::Destroy(go);
            return;
        }
        // With a living environment but no callback, the instance is not destroyed; it stays in
        // the scene. A null go is handed on as it is, so scripts have to expect nil.
        if (callback.IsAlive()) callback.Call(go);
    };
}

// A loaded asset keeps a package reference until the script releases it; one that no script
// receives (no callback, or its environment is gone) is given back at once.
template <class T>
AddressableLoader::AssetCallback<T> AssetReceiver(lua::Function callback) {
    // Made for sprites, audio clips and textures alike. One IsAlive test covers both a callback
    // that was never given and one whose environment has closed, so no separate life object is
    // captured here.
    return [callback = std::move(callback)](std::shared_ptr<T> asset) {
        if (!callback.IsAlive()) {
            // A null asset holds no reference, so there is nothing to give back.
            if (asset) AddressableLoader::Release(asset.get());
            return;
        }
        callback.Call(asset);
    };
}

// The callback is a by-value parameter and therefore lives in the coroutine frame across the wait.
engine::Task<void> ClearUnusedAssetsThen(bool unloadUnusedAssets, lua::Function callback) {
    co_await AddressableLoader::ClearUnusedAssets(unloadUnusedAssets);
    // Tested only after the wait, since the environment can close while the clearing runs.
    if (callback.IsAlive()) assetbind::RunGuarded([&] { callback.Call(); });
}

// LoadPrefab(fileKey, asset, parent [, callback]) or
// LoadPrefab(fileKey, asset, parent, position, rotation [, callback [, releasable]]).
void LoadPrefabForScripts(lua_State* L, std::string fileKey, std::optional<AssetReference> asset, engine::SceneObject* parent,
                          std::optional<lua::Value> fourth, std::optional<engine::Quaternion> rotation,
                          std::optional<lua::Function> callback, std::optional<bool> releasable) {
    // Argument 4 is a callback in the short form and a position in the long one, so the form is
    // chosen from the raw stack and not from the converted parameters.
    const int top = lua_gettop(L);
    const int kind = lua_type(L, 4);
    engine::Vector3 position{};
    lua::Function receiver;
    // LUA_TNONE is -1 and LUA_TNIL is 0, so the second test covers a missing or nil argument 4
    // with nothing behind it. A nil followed by more arguments selects the long form:
    // LoadPrefab(key, asset, parent, nil, rotation) keeps the default position and uses the
    // rotation.
    if (kind == LUA_TFUNCTION || (kind <= LUA_TNIL && top <= 4)) {
        // In the short form the callback is the last argument. Anything after it raises an error
        // instead of being ignored.
        if (top > 4) throw lua::detail::ArgError(5, "no value expected after the callback");
        if (kind == LUA_TFUNCTION) receiver = lua::Function(std::move(*fourth));
    } else {
        if (kind > LUA_TNIL) {
            // The type is tested before the value is read, so a wrong argument gives a message
            // naming both accepted types and the one received.
            if (!lua::CheckValue<engine::Vector3>(L, 4))
                throw lua::detail::ArgError(4, "Engine.Vector3 or function expected, got " + lua::detail::TypeNameOf(L, 4));
            position = lua::GetValue<engine::Vector3>(L, 4);
        }
        receiver = Held(std::move(callback));
    }
    // Missing optional values are filled in here: identity rotation and not releasable. The
    // receiver may be empty, and PrefabReceiver copes with that.
    AddressableLoader::LoadPrefab(std::move(fileKey), std::move(asset), parent, position,
                                  rotation.value_or(engine::Quaternion::Identity()), PrefabReceiver(L, std::move(receiver)),
                                  releasable.value_or(false));
}

// TrackSprite(owner, sprite): the tracker shares the sprite the script holds.
void TrackSpriteForScripts(lua_State* L, engine::Object* owner, content::Sprite* sprite) {
    // A nil owner or sprite is quietly ignored; this comes before the box check, so it raises no
    // error.
    if (!owner || !sprite) return;
    // The raw sprite pointer says nothing about ownership. The script's box at argument 2 does,
    // and only one with shared holding has a count the tracker can join.
    const lua::detail::Box* box = lua::detail::ToBox(L, 2);
    if (!box || box->holding != lua::detail::Holding::Shared || !box->shared)
        throw lua::detail::ArgError(2, "a loaded Engine.Sprite expected");
    // The aliasing constructor shares the box's reference count while pointing at the sprite, so
    // the sprite outlives the script's own reference for as long as a copy of this pointer is
    // kept.
    AddressableLoader::TrackSprite(owner, std::shared_ptr<content::Sprite>(box->shared, sprite));
}

// Scripts pass the mode as a plain number, so it is checked before the cast: 0 and 1 pass, 2
// raises an error. The error names argument 2, which is the mode's place in LoadScene, so another
// caller with a different order would report the wrong position.
engine::LoadSceneMode SceneMode(int mode) {
    if (mode != static_cast<int>(engine::LoadSceneMode::Single) && mode != static_cast<int>(engine::LoadSceneMode::Additive))
        throw lua::detail::ArgError(2, "Engine.LoadSceneMode expected (0 Single, 1 Additive), got " + std::to_string(mode));
    return static_cast<engine::LoadSceneMode>(mode);
}

// Describes the content types to Lua. Asset comes first and carries name, address and typeName;
// the kinds after it name it as their base and add only what is their own.
void BindContentKinds(lua::Binder& b) {
    using namespace content;
    b.Class<Asset>("Engine.Asset")
        .Property("name", &Asset::name)
        .Property("address", &Asset::address)
        .Property("typeName", [](const Asset& a) { return std::string(a.typeName()); })
        .ToString([](const Asset& a) { return std::string(a.typeName()) + " " + a.address(); });
    // The text is the only addition here. LoadText does not hand out this type but a plain string.
    b.Class<TextAsset>("Engine.TextAsset").Base<Asset>().Property("text", &TextAsset::text);
    b.Class<Texture2D>("Engine.Texture2D").Base<Asset>().Property("width", &Texture2D::width).Property("height", &Texture2D::height);
    b.Class<Sprite>("Engine.Sprite")
        .Base<Asset>()
        .Property("texture", &Sprite::texture)
        .Property("rect", &Sprite::rect)
        .Property("pivot", &Sprite::pivot)
        .Property("border", &Sprite::border)
        .Property("pixelsPerUnit", &Sprite::pixelsPerUnit)
        .Property("hasBorder", &Sprite::hasBorder)
        .Property("outerUV", &Sprite::outerUV)
        .Property("innerUV", &Sprite::innerUV);
    b.Class<AudioClip>("Engine.AudioClip")
        .Base<Asset>()
        .Property("channels", &AudioClip::channels)
        .Property("frequency", &AudioClip::frequency)
        .Property("samples", &AudioClip::samples)
        .Property("length", &AudioClip::length);

    // Name and handle are data fields, not getters, so small lambdas read them.
    b.Class<SceneInstance>("Engine.SceneInstance")
        .ValueType()
        .Property("name", [](const SceneInstance& s) { return s.name; })
        .Property("handle", [](const SceneInstance& s) { return s.handle; })
        .Method("IsValid", &SceneInstance::IsValid);
    // The same two values that SceneMode accepts, so scripts can write the names instead of 0 and
    // 1.
    b.Enum<engine::LoadSceneMode>("Engine.LoadSceneMode")
        .Value("Single", engine::LoadSceneMode::Single)
        .Value("Additive", engine::LoadSceneMode::Additive);

    // Scripts can build a reference empty or from a string and pass it to the load functions,
    // where it is optional except in LoadScene.
    b.Class<AssetReference>("AssetReference")
        .ValueType()
        .Constructor<>()
        .Constructor<std::string>()
        .Property("AssetGUID", &AssetReference::AssetGUID)
        .Property("RuntimeKey", &AssetReference::RuntimeKey)
        .Method("RuntimeKeyIsValid", &AssetReference::RuntimeKeyIsValid)
        .ToString([](const AssetReference& r) { return "AssetReference(" + r.AssetGUID() + ")"; });
}

void BindLoader(lua::Binder& b) {
    using L = AddressableLoader;
    using OptRef = std::optional<AssetReference>;
    using OptFn = std::optional<lua::Function>;
    // The state properties are bound with one accessor each. Most load functions are wrapped in
    // lambdas that turn the optional Lua callback into the C++ callback type the loader takes.
    b.Class<AddressableLoader>("AddressableLoader")
        .StaticProperty("assetLoadingCount", &L::assetLoadingCount)
        .StaticProperty("isLoadingScene", &L::isLoadingScene)
        .StaticProperty("isUnloadingScene", &L::isUnloadingScene)
        .StaticProperty("isUnloading", &L::isUnloading)
        .StaticProperty("loggingEnabled", &L::loggingEnabled)
        .StaticFunction("ValidateFileKey", [](std::string_view key) { return L::ValidateFileKey(key); })
        .StaticFunction("LoadPrefab", &LoadPrefabForScripts)
        .StaticFunction("LoadScene", [](const AssetReference& asset, int mode, OptFn callback) {
            // SceneMode runs while the arguments are evaluated, so an invalid mode raises its
            // error before any scene load starts.
            L::LoadScene(asset, SceneMode(mode), ToCallback<const std::optional<content::SceneInstance>&>(std::move(callback)));
        })
        .StaticFunction("UnloadScene", [](std::string sceneName, OptFn callback) {
            L::UnloadScene(std::move(sceneName), ToCallback<const std::string&>(std::move(callback)));
        })
        .StaticFunction("LoadText", [](std::string fileKey, OptRef asset, OptFn callback) {
            // The text arrives as an optional string and not as an asset, so there is no package
            // reference for the script to release and AssetReceiver is not needed.
            L::LoadText(std::move(fileKey), std::move(asset), ToCallback<const std::optional<std::string>&>(std::move(callback)));
        })
        .StaticFunction("LoadSprite", [](std::string fileKey, OptRef asset, OptFn callback) {
            // The script that receives the sprite holds a package reference and has to give it
            // back through Release. The same goes for the audio clip and texture loads below.
            L::LoadSprite(std::move(fileKey), std::move(asset), AssetReceiver<content::Sprite>(Held(std::move(callback))));
        })
        .StaticFunction("LoadAudioClip", [](std::string fileKey, OptRef asset, OptFn callback) {
            L::LoadAudioClip(std::move(fileKey), std::move(asset), AssetReceiver<content::AudioClip>(Held(std::move(callback))));
        })
        .StaticFunction("LoadTexture", [](std::string fileKey, OptRef asset, OptFn callback) {
            L::LoadTexture(std::move(fileKey), std::move(asset), AssetReceiver<content::Texture2D>(Held(std::move(callback))));
        })
        .StaticFunction("LoadSpriteByBase64", [](std::string_view text) { return L::LoadSpriteByBase64(text); })
        .StaticFunction("Release", [](const content::Asset* asset) { return asset != nullptr && L::Release(asset); })
        .StaticFunction("Destroy", [](engine::SceneObject* go) {
            // A nil object is skipped here, so Destroy gets only non-null pointers from scripts.
            if (go) L::Destroy(go);
        })
        .StaticFunction("TrackSprite", &TrackSpriteForScripts)
        .StaticFunction("ClearSprites", &L::ClearSprites)
        .StaticFunction("ClearReleasableGameObjects", &L::ClearReleasableGameObjects)
        .StaticFunction("ClearUnusedAssets", [](bool unloadUnusedAssets, OptFn callback) {
            // The clearing spans frames, so it runs as a task and the script call returns without
            // its result. The task handle is not kept; the callback is the script's way to learn
            // of the end.
            engine::StartTask(ClearUnusedAssetsThen(unloadUnusedAssets, Held(std::move(callback))));
        })
        .StaticFunction("EnableLogging", &L::EnableLogging)
        .StaticFunction("DisableLogging", &L::DisableLogging)
        .StaticFunction("CheckLocalIntegrity", [](OptRef asset, const std::string& fileKey) { return L::CheckLocalIntegrity(asset, fileKey); });
}

}  // namespace

// Binds the content types and the loader without the asset services, so it can also be used alone
// with a binder.
void BindAssetContent(lua::Binder& b) {
    BindContentKinds(b);
    BindLoader(b);
}

void RegisterAssetBindings() {
    // The lambda captures nothing and works only on the binder it is given, so it depends on no
    // state from the time of registration.
    lua::Bindings::Register("assets", [](lua::Binder& b) {
        BindAssetContent(b);
        BindAssetServices(b);
    });
}
