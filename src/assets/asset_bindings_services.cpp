// The content services as scripts see them:
//
//   AddressableLabel.Default, AddressableLabel.Lua
//   AddressableManager
//     static state: remoteLoadPathPrefix, remoteLoadFolder, remoteLoadFolderPrefix,
//       cacheCatalogHashUrl, cacheCatalogJsonUrl (read-only); checkHashRetryTimes,
//       updateCatalogRetryTimes, IsReInstallOrGetHotfixFolderNetError (read and write);
//       IsDownloading (the download of TryDownloadAsync runs)
//     Instance:TryHotfix(labels, result(ok), progress(fraction, totalBytes))
//     Instance:TryDownloadAsync(labels, result, progress), Instance:StopDownloadCoroutine()
//     Instance:GetDownloadSizeAsync(labels, callback(bytes))
//     Instance:CheckCatalog(result(newer)), Instance:CheckCatalogWithoutUpdate(result)
//     Instance:CheckRemoteHotfixFolder([done()])
//     Instance:MuteDownload(key, result), Instance:IsMuteDownloading(), maxMuteDownloadCnt
//       (settable: 0 or less is refused and logged)
//     Instance:GetLatestVersionInCache() -> version|nil, DeleteCatalogCache([version]),
//       ClearCache(), GetCachedAssetBundleInfo(), GetCachedAssetBundlesSize(),
//       CachingReady(timeoutSeconds [, done()])
//     TryDownload(labels, result, progress) and GetDownloadSize(labels, callback): static, also
//       callable on the instance (Instance:GetDownloadSize(...))
//     GetDownloadSizeSync(labels), GetHotfixUrlWithVersion(version, retry),
//     CompareVersion(a, b), GetFormattedDownloadSize(bytes) -> value, unit, CacheCatalogFolder()
//   CDNLoader.LoadText(path) -> text|nil, LoadImage(path, callback(sprite|nil)),
//     CheckPngImage(bytes), IsGameDataFile(path)
//   Crypt.CryptBytes(bytes) -> bytes, CryptBytesParallel(bytes) -> bytes, CryptFile(src, dst),
//     CryptStringWithKey(text, key), CryptCurrency(text|nil), IsEncrypted(bytes|nil), IsJson(bytes)
//   ZipHelper.CreateZip(folder, zip [, filter]) -> ok, UnZip(zip [, folder]) -> ok
//   GameObjectPool: Instance, recycleEnabled, m_cleanupTimeStep, Init(), GetFromPool(ref),
//     LoadPrefab(fileKey, ref, parent [, position [, callback]]),
//     LoadPrefab(resConfig, parent [, position [, callback]]), Recycle(go), Clear(),
//     PooledCount([guid]), poolRoot
//   AssetRefContainer: Init(ref), Reinit(), Cleanup(), assetRef, deadTime
//   ResConfig(): shortName, fileKey, assetReference (a copy: changing it changes no list)
//   ResConfigList: GetConfig(name) -> ResConfig|nil, HasConfig(name),
//     TryGetResConfigListIndexByShortName(name), resConfigList (array of copies), Count
//   DataResource.ConfigMap (name -> list), GetList(name), LoadDataConfig([done(ok)])
//   LoadUrlImage.LoadSprite(url, callback(ok, sprite|nil, code) [, bSave2Local [, defFileKey [, defCallback(sprite)]]])
//   SpriteAtlasAsset (value: name, path, loading, atlas); SpriteAtlasLoader: Instance,
//     m_spriteAtlases (array of copies), AddSpriteAtlas(name, path), RequestAtlas(tag [, callback(atlas|nil)]),
//     listening. Engine.SpriteAtlas is bound with the UI classes.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/addressable_loader.h"
#include "assets/addressable_manager.h"
#include "assets/asset_bindings.h"
#include "assets/asset_ref_container.h"
#include "assets/asset_script_callback.h"
#include "assets/cdn_loader.h"
#include "assets/crypt.h"
#include "assets/data_resource.h"
#include "assets/game_object_pool.h"
#include "assets/load_url_image.h"
#include "assets/res_config.h"
#include "assets/sprite_atlas_loader.h"
#include "assets/zip_helper.h"
#include "platform/content/assets.h"
#include "platform/content/sprite_atlas.h"
#include "platform/engine/math.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"

namespace {

using assetbind::Held;
using assetbind::ToCallback;
using OptFn = std::optional<lua::Function>;
using Labels = AddressableManager::LabelList;

// An empty type for a script name that has constants but no instances. The binder's Class takes a
// C++ type, so the two label strings need one of their own, as LoadUrlImage does further down.
struct AddressableLabelTag {};

// Awaits a task, then calls the script back (when its environment is still there).
engine::Task<void> ThenCall(engine::Task<void> task, lua::Function callback) {
    // The task and the function are taken by value, so both live in this coroutine's frame while
    // it is suspended; references could dangle once the binding that started it has returned. If
    // the task throws, the callback is skipped.
    co_await task;
    // The environment may close during the await, so the test belongs after it. RunGuarded logs a
    // Lua error here because no operation's own guard surrounds this call.
    if (callback.IsAlive()) assetbind::RunGuarded([&] { callback.Call(); });
}
// The variant for tasks that yield a bool. The script is told about false as well as true, so a
// failed load still ends in a callback; only a task that throws or an environment that has closed
// leaves it uncalled.
engine::Task<void> ThenCallWith(engine::Task<bool> task, lua::Function callback) {
    const bool ok = co_await task;
    if (callback.IsAlive()) assetbind::RunGuarded([&] { callback.Call(ok); });
}

// A pooled instance goes to the script while its environment lives; afterwards back to the pool.
std::function<void(engine::SceneObject*)> PoolReceiver(lua_State* L, lua::Function callback) {
    // Only the environment's life record is captured, not the lua_State pointer. The load may
    // finish after the state is closed, and the record can still be asked then, while L could not
    // be used.
    return [life = lua::detail::CoreOf(L)->life, callback = std::move(callback)](engine::SceneObject* go) {
        // This asks about the environment, while the later IsAlive() asks about the function. The
        // two differ when a script passes no callback: its environment is alive, so the instance
        // stays under its parent and is not recycled.
        if (!life->alive) {
            if (!go) return;
            // Nobody is left to own the instance, so the pool takes it back. The pool itself may
            // already be gone, for instance when the scene is torn down with a load pending, and
            // then the instance is destroyed.
            if (GameObjectPool* pool = GameObjectPool::Instance()) pool->Recycle(go);
            else AddressableLoader::Destroy(go);
            // Leaves before the call below, so a function of a closed environment is not reached.
            return;
        }
        // A null instance is passed on, so the script sees a failed load as nil. A Lua error is
        // not caught here but travels up to whoever invoked the receiver.
        if (callback.IsAlive()) callback.Call(go);
    };
}

// Changes a copy and returns it, because the view points into a Lua string, which is immutable and
// may be shared by other script values. The result has the same length as the input; an empty
// input gives an empty result.
std::string Bytes(std::string_view bytes, bool parallel) {
    std::string out(bytes);
    // The span points into the buffer of out, so it must be made after the copy, and out must not
    // grow or shrink while the span is in use.
    std::span<std::uint8_t> view(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
    if (parallel) Crypt::CryptBytesParallelNow(view);
    else Crypt::CryptBytes(view);
    // The string leaves right after the transform, so whichever routine is used must have finished
    // with the buffer when it returns. A version that goes on working in the background would
    // write into memory that has been moved or freed.
    return out;
}

// Gives the byte functions an unsigned view without copying. It owns nothing and is valid only
// while the argument's storage lives, so use it inside the same call, as the Crypt and CDNLoader
// bindings do, and do not store it.
std::span<const std::uint8_t> View(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Manager operations that return a task are started here and not awaited, so the script call
// returns at once and results arrive through callbacks. ToCallback makes an empty std::function
// from nil or a missing argument, which leaves the operation to test it before calling.
void BindManager(lua::Binder& b) {
    using M = AddressableManager;
    b.Class<AddressableLabelTag>("AddressableLabel")
        .Constant("Default", std::string(AddressableLabel::Default))
        .Constant("Lua", std::string(AddressableLabel::Lua));

    // One lambda serves both the static and the instance form, so the two cannot drift apart. The
    // manager is looked up when the script calls, not when the class is bound, since binding may
    // happen before a manager exists.
    const auto tryDownload = [](Labels labels, OptFn result, OptFn progress) {
        engine::StartTask(M::Instance(), M::TryDownload(std::move(labels), ToCallback<bool>(std::move(result)),
                                                         ToCallback<float, double>(std::move(progress))));
    };
    // The size travels as a double because downloads can pass the 32-bit range: 3 GB is 3221225472
    // bytes, above the int limit of 2147483647, while a double holds whole numbers exactly up to
    // 2^53.
    const auto getDownloadSize = [](Labels labels, OptFn callback) {
        engine::StartTask(M::Instance(), M::GetDownloadSize(std::move(labels), ToCallback<double>(std::move(callback))));
    };

    // The static properties are getters run at each access, so scripts see the current value and
    // not the one at binding time. An entry without a second lambda cannot be assigned from a
    // script; give one a setter only if the manager copes with the value changing while it works.
    b.Class<M>("AddressableManager")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return M::Instance(); })
        .StaticProperty("remoteLoadPathPrefix", [] { return M::remoteLoadPathPrefix; })
        .StaticProperty("remoteLoadFolder", [] { return M::remoteLoadFolder; })
        .StaticProperty("remoteLoadFolderPrefix", [] { return M::remoteLoadFolderPrefix; })
        .StaticProperty("cacheCatalogHashUrl", [] { return M::cacheCatalogHashUrl; })
        .StaticProperty("cacheCatalogJsonUrl", [] { return M::cacheCatalogJsonUrl; })
        .StaticProperty("checkHashRetryTimes", [] { return M::checkHashRetryTimes; }, [](int v) { M::checkHashRetryTimes = v; })
        .StaticProperty("updateCatalogRetryTimes", [] { return M::updateCatalogRetryTimes; },
                        [](int v) { M::updateCatalogRetryTimes = v; })
        .StaticProperty("IsReInstallOrGetHotfixFolderNetError", [] { return M::IsReInstallOrGetHotfixFolderNetError; },
                        [](bool v) { M::IsReInstallOrGetHotfixFolderNetError = v; })
        .StaticProperty("IsDownloading", [] { return M::downloadCoroutine.IsRunning(); })
        .Method("TryHotfix", [](M& m, Labels labels, OptFn result, OptFn progress) {
            // The task is started on the manager the method was called on, whereas the shared
            // TryDownload lambda uses M::Instance().
            engine::StartTask(&m, m.TryHotfix(std::move(labels), ToCallback<bool>(std::move(result)),
                                              ToCallback<float, double>(std::move(progress))));
        })
        .Method("TryDownloadAsync", [](M& m, Labels labels, OptFn result, OptFn progress) {
            // No StartTask here: this member and GetDownloadSizeAsync return no task to start,
            // they take the callbacks and run the work themselves. Of the two ways to download,
            // this is the one that IsDownloading and StopDownloadCoroutine go with.
            m.TryDownloadAsync(std::move(labels), ToCallback<bool>(std::move(result)), ToCallback<float, double>(std::move(progress)));
        })
        .Method("StopDownloadCoroutine", &M::StopDownloadCoroutine)
        .Method("GetDownloadSizeAsync", [](M& m, Labels labels, OptFn callback) {
            m.GetDownloadSizeAsync(std::move(labels), ToCallback<double>(std::move(callback)));
        })
        .Method("CheckCatalog", [](M& m, OptFn result) { engine::StartTask(&m, m.CheckCatalog(ToCallback<bool>(std::move(result)))); })
        .Method("CheckCatalogWithoutUpdate", [](M& m, OptFn result) { m.CheckCatalogWithoutUpdate(ToCallback<bool>(std::move(result))); })
        .Method("CheckRemoteHotfixFolder", [](M& m, OptFn done) { engine::StartTask(&m, ThenCall(m.CheckRemoteHotfixFolder(), Held(std::move(done)))); })
        .Method("MuteDownload", [](M& m, std::string key, OptFn result) { m.MuteDownload(std::move(key), ToCallback<bool>(std::move(result))); })
        .Method("IsMuteDownloading", &M::IsMuteDownloading)
        .Property("maxMuteDownloadCnt", &M::maxMuteDownloadCnt, &M::SetMaxMuteDownloadCnt)
        .Method("GetLatestVersionInCache", &M::GetLatestVersionInCache)
        .Method("DeleteCatalogCache", [](const M& m, std::optional<std::string> version) { m.DeleteCatalogCache(version); })
        .Method("ClearCache", &M::ClearCache)
        .Method("GetCachedAssetBundleInfo", &M::GetCachedAssetBundleInfo)
        .Method("GetCachedAssetBundlesSize", &M::GetCachedAssetBundlesSize)
        .Method("CachingReady", [](M& m, float timeout, OptFn done) { engine::StartTask(&m, ThenCall(m.CachingReady(timeout), Held(std::move(done)))); })
        .Method("TryDownload", [tryDownload](M&, Labels labels, OptFn result, OptFn progress) {
            // A colon call passes the manager as the first argument. The unnamed M& absorbs it, so
            // the labels land in the right place; without this form, Instance:TryDownload(labels)
            // would offer the manager as the label list.
            tryDownload(std::move(labels), std::move(result), std::move(progress));
        })
        .Method("GetDownloadSize", [getDownloadSize](M&, Labels labels, OptFn callback) { getDownloadSize(std::move(labels), std::move(callback)); })
        .StaticFunction("TryDownload", tryDownload)
        .StaticFunction("GetDownloadSize", getDownloadSize)
        .StaticFunction("GetDownloadSizeSync", [](const Labels& labels) { return M::GetDownloadSizeSync(labels); })
        .StaticFunction("GetHotfixUrlWithVersion", [](std::string_view version, int retry) { return M::GetHotfixUrlWithVersion(version, retry); })
        .StaticFunction("CompareVersion", [](std::string_view a, std::string_view c) { return M::CompareVersion(a, c); })
        .StaticFunction("GetFormattedDownloadSize", [](double bytes) {
            // The unit comes back through a reference parameter, so the call is a statement of its
            // own that finishes before the tuple is built. The script receives the tuple as two
            // results, the value first and the unit second.
            std::string unit;
            const double value = M::GetFormattedDownloadSize(bytes, unit);
            return std::tuple<double, std::string>(value, unit);
        })
        .StaticFunction("CacheCatalogFolder", [] { return M::CacheCatalogFolder().string(); });
}

// Functions whose C++ signature already suits scripts are bound directly. The others get a lambda
// that turns a Lua string into a byte span or fills in a missing argument.
void BindFiles(lua::Binder& b) {
    b.Class<CDNLoader>("CDNLoader")
        .StaticFunction("LoadText", &CDNLoader::LoadText)
        .StaticFunction("LoadImage", [](const std::string& fullPath, OptFn callback) {
            // The function stays in this local and is captured by reference, which holds only
            // because CDNLoader::LoadImage calls back before it returns. If that load ever becomes
            // asynchronous, the lambda must own the function.
            const lua::Function fn = Held(std::move(callback));
            CDNLoader::LoadImage(fullPath, [&fn](std::shared_ptr<content::Sprite> sprite) {
                // No guard is needed around the call: LoadImage catches and logs whatever its
                // callback throws.
                if (fn.IsAlive()) fn.Call(sprite);
            });
        })
        .StaticFunction("CheckPngImage", [](std::string_view bytes) { return CDNLoader::CheckPngImage(View(bytes)); })
        .StaticFunction("IsGameDataFile", &CDNLoader::IsGameDataFile);

    // Two functions accept nil: CryptCurrency(nil) gives an empty string, and IsEncrypted(nil)
    // gives false because the test stops before the optional is dereferenced. The others need real
    // strings. IsEncrypted views the string held in its own parameter, which outlives the check.
    b.Class<Crypt>("Crypt")
        .StaticFunction("CryptBytes", [](std::string_view bytes) { return Bytes(bytes, false); })
        .StaticFunction("CryptBytesParallel", [](std::string_view bytes) { return Bytes(bytes, true); })
        .StaticFunction("CryptFile", [](const std::string& source, const std::string& target) { return Crypt::CryptFile(source, target); })
        .StaticFunction("CryptStringWithKey", [](std::string_view input, std::string_view key) { return Crypt::CryptStringWithKey(input, key); })
        .StaticFunction("CryptCurrency", [](std::optional<std::string> input) { return input ? Crypt::CryptCurrency(*input) : std::string(); })
        .StaticFunction("IsEncrypted", [](std::optional<std::string> bytes) { return bytes && Crypt::IsEncrypted(View(*bytes)); })
        .StaticFunction("IsJson", [](std::string_view bytes) { return Crypt::IsJson(View(bytes)); });

    // A missing filter or folder is passed on as an empty string, so ZipHelper cannot tell it from
    // an empty one given by the script.
    b.Class<ZipHelper>("ZipHelper")
        .StaticFunction("CreateZip", [](const std::string& source, const std::string& destination, std::optional<std::string> filter) {
            return ZipHelper::CreateZip(source, destination, filter.value_or(""));
        })
        .StaticFunction("UnZip", [](const std::string& zip, std::optional<std::string> folder) { return ZipHelper::UnZip(zip, folder.value_or("")); });
}

void BindPool(lua::Binder& b) {
    b.Class<ResConfig>("ResConfig")
        .ValueType()
        .Constructor<>()
        .Field("shortName", &ResConfig::shortName)
        .Field("fileKey", &ResConfig::fileKey)
        .Field("assetReference", &ResConfig::assetReference);

    // HasConfig(nil) answers false without asking the list. Count narrows the size to int.
    b.Class<ResConfigList>("ResConfigList")
        .Base<content::Asset>()
        .Method("GetConfig", [](const ResConfigList& list, std::string_view input) -> std::optional<ResConfig> {
            // The list returns a pointer into its own storage, or null when nothing matches.
            // Copying the entry keeps scripts from holding a pointer that dies with the list, and
            // null becomes nil.
            const ResConfig* config = list.GetConfig(input);
            return config ? std::optional<ResConfig>(*config) : std::nullopt;
        })
        .Method("HasConfig", [](const ResConfigList& list, std::optional<std::string> name) { return name && list.HasConfig(*name); })
        .Method("TryGetResConfigListIndexByShortName", [](const ResConfigList& list, std::string_view name) {
            return list.TryGetResConfigListIndexByShortName(name);
        })
        .Property("resConfigList", [](const ResConfigList& list) { return list.resConfigList(); })
        .Property("Count", [](const ResConfigList& list) { return static_cast<int>(list.resConfigList().size()); });

    // Reading ConfigMap copies the whole map each time, though the lists in it are shared pointers
    // and stay shared. Scripts that want one list do better with GetList. LoadDataConfig starts
    // its task without an owner object, unlike the manager's operations.
    b.Class<DataResource>("DataResource")
        .StaticProperty("ConfigMap", [] { return DataResource::ConfigMap; })
        .StaticFunction("GetList", [](const std::string& name) -> std::shared_ptr<ResConfigList> {
            // Uses find and not operator[], which would add a null entry for each unknown name and
            // so change the map for its other readers.
            const auto it = DataResource::ConfigMap.find(name);
            return it == DataResource::ConfigMap.end() ? nullptr : it->second;
        })
        .StaticFunction("LoadDataConfig", [](OptFn done) { engine::StartTask(ThenCallWith(DataResource::LoadDataConfig(), Held(std::move(done)))); });

    // Assigning nil to assetRef clears the reference. An assignment replaces only the reference;
    // the script components that Reinit and Cleanup call are collected by Init alone, so
    // components added later need another Init.
    b.Class<AssetRefContainer>("AssetRefContainer")
        .Base<engine::Behaviour>()
        .Method("Init", &AssetRefContainer::Init)
        .Method("Reinit", &AssetRefContainer::Reinit)
        .Method("Cleanup", &AssetRefContainer::Cleanup)
        .Property("assetRef", [](const AssetRefContainer& c) { return c.assetRef(); },
                  [](AssetRefContainer& c, std::optional<AssetReference> reference) { c.SetAssetRef(std::move(reference)); })
        .Field("deadTime", &AssetRefContainer::deadTime);

    using P = GameObjectPool;
    using OptPos = std::optional<engine::Vector3>;
    // LoadPrefab is registered twice, once for a file key with a reference and once for a
    // ResConfig. The lua_State parameter is not a script argument; it is there for PoolReceiver,
    // which needs the environment's life record.
    b.Class<P>("GameObjectPool")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return P::Instance(); })
        .Field("recycleEnabled", &P::recycleEnabled)
        .Field("m_cleanupTimeStep", &P::m_cleanupTimeStep)
        .Property("poolRoot", &P::poolRoot)
        .Method("Init", &P::Init)
        .Method("GetFromPool", &P::GetFromPool)
        .Method("LoadPrefab", [](P& pool, lua_State* L, std::string fileKey, const AssetReference& ref, engine::SceneObject* parent,
                                 OptPos pos, OptFn callback) {
            // Wraps the loose arguments in a temporary ResConfig with an empty short name, so both
            // forms reach the same pool function. A missing position becomes a default-constructed
            // vector.
            pool.LoadPrefab(ResConfig{"", std::move(fileKey), ref}, parent, pos.value_or(engine::Vector3{}),
                            PoolReceiver(L, Held(std::move(callback))));
        })
        .Method("LoadPrefab", [](P& pool, lua_State* L, const ResConfig& config, engine::SceneObject* parent, OptPos pos, OptFn callback) {
            pool.LoadPrefab(config, parent, pos.value_or(engine::Vector3{}), PoolReceiver(L, Held(std::move(callback))));
        })
        .Method("Recycle", &P::Recycle)
        .Method("Clear", &P::Clear)
        .Method("PooledCount", [](const P& pool, std::optional<std::string> guid) {
            // With a GUID this is the count for that template, without one the count of the
            // overload that takes no argument. The cast gives both branches the integer type
            // handed to Lua.
            return static_cast<std::int64_t>(guid ? pool.PooledCount(*guid) : pool.PooledCount());
        });
}

void BindUrlImages(lua::Binder& b) {
    struct LoadUrlImageTag {};
    // The names in Params follow the order of the lambda's script arguments. Keep the two in step,
    // or an argument error would name the wrong one.
    b.Class<LoadUrlImageTag>("LoadUrlImage")
        .StaticFunction("LoadSprite", [](const std::string& url, OptFn callback, std::optional<bool> bSave2Local,
                                         std::optional<std::string> defFileKey, OptFn defCallback) {
            // Both callbacks do nothing once their environment is closed. Their Lua errors are
            // thrown into LoadSprite, since ToCallback adds no guard. An omitted bSave2Local means
            // false.
            LoadUrlImage::LoadSprite(url, ToCallback<bool, std::shared_ptr<content::Sprite>, std::int64_t>(std::move(callback)),
                                     bSave2Local.value_or(false), defFileKey.value_or(""),
                                     ToCallback<std::shared_ptr<content::Sprite>>(std::move(defCallback)));
        })
        .Params({"url", "callback", "bSave2Local", "defFileKey", "defCallback"});
}

void BindAtlasLoader(lua::Binder& b) {
    using A = SpriteAtlasAsset;
    using Atlas = std::shared_ptr<content::SpriteAtlas>;
    // Being a value type, an entry that a script reads from the loader is its own copy: setting
    // its path or loading flag does not reach the loader. The copy still shares the atlas itself
    // through the shared pointer.
    b.Class<A>("SpriteAtlasAsset")
        .ValueType()
        .Constructor<>()
        .Field("name", &A::name)
        .Field("path", &A::path)
        .Field("loading", &A::loading)
        .Property("atlas", [](const A& a) { return a.atlas; });  // loaded by the loader only

    using L = SpriteAtlasLoader;
    // Reading m_spriteAtlases copies the vector at each access, so a script should keep the array
    // in a local when it loops over it. AddSpriteAtlas is the way to add an entry, as inserting
    // into the copy has no effect here.
    b.Class<L>("SpriteAtlasLoader")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return L::Instance(); })
        .Property("m_spriteAtlases", [](const L& loader) { return loader.m_spriteAtlases; })
        .Property("listening", &L::listening)
        .Method("AddSpriteAtlas", &L::AddSpriteAtlas)
        .Params({"name", "path"})
        .Method("RequestAtlas", [](L& loader, std::string tag, OptFn callback) {
            // The wrapper lambda is passed even when the script gave no callback, so the loader
            // cannot see from it that none was given.
            loader.RequestAtlas(tag, [done = ToCallback<Atlas>(std::move(callback))](std::shared_ptr<const content::SpriteAtlas> atlas) {
                // Calling an empty std::function would throw std::bad_function_call, hence the
                // test. The loader hands out a pointer to const while scripts get the non-const
                // type, so the cast only adapts the type and the atlas stays shared.
                if (done) done(std::const_pointer_cast<content::SpriteAtlas>(atlas));
            });
        })
        .Params({"tag", "callback"});
}

}  // namespace

// No helper refers to a class that another one registers, so their order is free. Several name
// engine::Behaviour or content::Asset as a base, and those must already be in the binder.
void BindAssetServices(lua::Binder& b) {
    BindManager(b);
    BindFiles(b);
    BindPool(b);
    BindUrlImages(b);
    BindAtlasLoader(b);
}
