// The asset layer as scripts see it. RegisterAssetBindings() adds the binder "assets" to every Lua
// environment made afterwards (the boot scene calls it once). What scripts get:
//
//   Engine.Asset (name, address, typeName) and the content kinds the loads hand out:
//   Engine.TextAsset (text), Engine.Texture2D (width, height), Engine.Sprite (texture, rect,
//   pivot), Engine.AudioClip (channels, frequency, samples, length); Engine.SceneInstance (name,
//   handle, IsValid()), Engine.LoadSceneMode {Single = 0, Additive = 1};
//   AssetReference(guid) (value: AssetGUID, RuntimeKey, RuntimeKeyIsValid()).
//
//   AddressableLoader (static):
//     LoadPrefab(fileKey, asset|nil, parent|nil [, callback(go|nil)])
//     LoadPrefab(fileKey, asset|nil, parent|nil, position, rotation|nil [, callback [, releasable]])
//     LoadScene(asset, mode, callback(scene|nil)), UnloadScene(name, callback(name))
//     LoadText(fileKey, asset|nil, callback(text|nil))
//     LoadSprite / LoadAudioClip / LoadTexture(fileKey, asset|nil, callback(asset|nil))
//     LoadSpriteByBase64(dataUrl) -> sprite|nil, Release(asset) -> bool, Destroy(go),
//     TrackSprite(owner, sprite), ClearSprites(), ClearReleasableGameObjects(),
//     ClearUnusedAssets(unloadUnusedAssets [, callback()]), EnableLogging(), DisableLogging(),
//     ValidateFileKey(key), CheckLocalIntegrity(asset|nil, fileKey);
//     assetLoadingCount, isLoadingScene, isUnloadingScene, isUnloading, loggingEnabled.
//   AddressableLabel.Default / .Lua; AddressableManager (Instance and the hot-update, download-size,
//   catalog, background-download and cache operations; static state and helpers), CDNLoader,
//   Crypt, ZipHelper, GameObjectPool, AssetRefContainer, ResConfig, ResConfigList, DataResource:
//   see asset_bindings_services.cpp for the exact shapes.
//
// Rules every binding here keeps:
// - Byte arrays are Lua strings; "ref" byte parameters come back as results (Crypt.CryptBytes).
// - Callbacks are optional Lua functions. A callback runs only while the environment that gave it
//   is alive: a load that ends after its script's environment is gone (a restart) calls nothing
//   and gives back what it loaded (instances are released, assets lose their package reference).
// - A callback that raises is logged ("LuaException: " + message) and the operation goes on.
// - Bad arguments raise a Lua error naming the argument; load failures arrive as nil.
//
// Main thread only.
#pragma once

namespace lua {
class Binder;
}

// Adds the binder "assets" (replacing an earlier registration). Environments made before the call
// are not touched.
void RegisterAssetBindings();

// Parts of the binder (the base classes of the engine must be bound first).
void BindAssetContent(lua::Binder& binder);   // content kinds, AssetReference, AddressableLoader
void BindAssetServices(lua::Binder& binder);  // AddressableManager, CDNLoader, Crypt, ZipHelper, pool, lists
