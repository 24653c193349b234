/*
 * Stores recycled scene objects in lists keyed by their template's GUID and hands them out again
 * on the next load of that template. A new instance is marked with an AssetRefContainer when it is
 * loaded; Recycle reads that mark to find the list, stamps the time and parks the object below the
 * inactive root. GetFromPool takes it out again, while Update runs a timed pass that releases
 * lists left idle. Entries are weakly held references, so each use checks whether the object still
 * exists.
 */
#include "assets/game_object_pool.h"

#include <exception>
#include <utility>

#include "assets/addressable_loader.h"
#include "assets/res_config.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"

// Does nothing once the root exists, so Recycle can call it on demand.
void GameObjectPool::Init() {
    if (m_poolTrans) return;
    engine::SceneObject::CreateOptions options;
    options.parent = &node();
    options.active = false;
    m_poolTrans = engine::SceneObject::Create("pool", options);
}

engine::SceneObject* GameObjectPool::GetFromPool(const AssetReference& assetRef) {
    auto it = m_mapAssetRef2ObjectPool.find(assetRef.AssetGUID());
    if (it == m_mapAssetRef2ObjectPool.end() || it->second.empty()) return nullptr;
    AssetRefContainer* container = it->second.back().Get();
    // Takes the newest entry and removes it before checking that it is alive, so a destroyed
    // instance is dropped and the caller gets none for this call.
    it->second.pop_back();
    // An emptied list is erased, so a GUID in the map has at least one entry.
    if (it->second.empty()) m_mapAssetRef2ObjectPool.erase(it);
    if (!container) return nullptr;
    container->Reinit();
    return &container->sceneObject();
}

engine::Task<engine::Ref<engine::SceneObject>> GameObjectPool::LoadPrefab(std::string fileKey, AssetReference assetRef,
                                                                          engine::SceneObject* parent, engine::Vector3 pos) {
    // A pooled instance is returned without waiting for a load. The parent is set before the
    // position because the position is local to it.
    if (engine::SceneObject* pooled = GetFromPool(assetRef)) {
        pooled->node().SetParent(parent ? &parent->node() : nullptr, false);
        pooled->node().SetLocalPosition(pos);
        co_return engine::Ref<engine::SceneObject>(pooled);
    }
    engine::Ref<engine::SceneObject> made =
        co_await AddressableLoader::LoadPrefab(std::move(fileKey), assetRef, parent, pos, engine::Quaternion::Identity());
    // Without this mark Recycle could not tell the template and would destroy the instance.
    // assetRef is needed again here after the wait, so unlike fileKey it is not moved into the
    // loader.
    if (engine::SceneObject* go = made.Get()) go->AddComponent<AssetRefContainer>()->Init(assetRef);
    co_return made;
}

void GameObjectPool::LoadPrefab(const ResConfig& resConfig, engine::SceneObject* parent, engine::Vector3 pos,
                                std::function<void(engine::SceneObject*)> callback) {
    // A task of the pool: it stops with the pool, and a parent destroyed meanwhile gives none.
    auto run = [](GameObjectPool* pool, std::string fileKey, AssetReference reference, engine::Ref<engine::SceneObject> parent,
                  engine::Vector3 pos, std::function<void(engine::SceneObject*)> callback) -> engine::Task<void> {
        engine::Ref<engine::SceneObject> go = co_await pool->LoadPrefab(std::move(fileKey), std::move(reference), parent.Get(), pos);
        if (!callback) co_return;
        try {
            callback(go.Get());
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("LuaException: ") + e.what());
        }
    };
    // The lambda captures nothing and takes all it needs as parameters: the coroutine frame keeps
    // those, whereas captures would vanish with `run` when this call returns.
    engine::StartTask(this, run(this, resConfig.fileKey, resConfig.assetReference, engine::Ref<engine::SceneObject>(parent), pos,
                                std::move(callback)));
}

void GameObjectPool::Recycle(engine::SceneObject* go) {
    if (!go || !go->IsAlive()) return;
    engine::SceneObject* root = m_poolTrans.Get();
    // Stops an object from being pooled twice, which would list it twice and hand it to two users.
    if (root && go->node().parent() == &root->node()) return;
    AssetRefContainer* container = go->GetComponent<AssetRefContainer>();
    if (recycleEnabled && container && container->assetRef() && container->assetRef()->RuntimeKeyIsValid()) {
        if (!root) {
            Init();
            root = m_poolTrans.Get();
        }
        m_mapAssetRef2ObjectPool[container->assetRef()->AssetGUID()].emplace_back(container);
        container->Cleanup();
        // The idle time starts here; RunCleanup compares this stamp with the same clock.
        container->deadTime = static_cast<float>(engine::Time::time());
        go->node().SetParent(&root->node(), false);
        return;
    }
    // Reached when pooling is off, or the object has no container or no valid template key.
    AddressableLoader::Destroy(go);
}

void GameObjectPool::Clear() {
    // A failure is logged and the pass goes on: stopping would leave the other instances pooled
    // across the restart, their script components already gone.
    for (auto& [guid, list] : m_mapAssetRef2ObjectPool) {
        bool failed = false;
        for (const engine::Ref<AssetRefContainer>& entry : list) {
            try {
                if (AssetRefContainer* c = entry.Get()) DestroyPooled(&c->sceneObject());
            } catch (const std::exception& e) {
                engine::Log::Error(std::string(e.what()) + "\n");
                failed = true;
            }
        }
        if (failed) engine::Log::Error("error happens when clear " + guid);
    }
    // Entries are forgotten even where destroying them failed, so a later load cannot be given
    // one.
    m_mapAssetRef2ObjectPool.clear();
}

void GameObjectPool::DestroyPooled(engine::SceneObject* go) {
    if (destroyForTests) destroyForTests(go);
    AddressableLoader::Destroy(go);
}

// Counts entries, including those whose object was destroyed elsewhere and not yet dropped.
std::size_t GameObjectPool::PooledCount() const {
    std::size_t n = 0;
    for (const auto& [guid, list] : m_mapAssetRef2ObjectPool) n += list.size();
    return n;
}

std::size_t GameObjectPool::PooledCount(const std::string& assetGuid) const {
    auto it = m_mapAssetRef2ObjectPool.find(assetGuid);
    return it == m_mapAssetRef2ObjectPool.end() ? 0 : it->second.size();
}

void GameObjectPool::Update() {
    if (m_cleanupTimeStep <= 0) return;
    m_cleanupTimer += engine::Time::unscaledDeltaTime();
    if (m_cleanupTimer < m_cleanupTimeStep) return;
    RunCleanup();
    // Restarts from zero and drops the overshoot. An instance too young at one pass waits for the
    // next, so it can stay pooled for nearly two steps.
    m_cleanupTimer = 0;
}

void GameObjectPool::RunCleanup() {
    const double now = engine::Time::time();
    for (auto it = m_mapAssetRef2ObjectPool.begin(); it != m_mapAssetRef2ObjectPool.end();) {
        bool allIdle = true;
        for (const engine::Ref<AssetRefContainer>& entry : it->second) {
            const AssetRefContainer* c = entry.Get();
            // With a step of 60, ages 70 and 20 keep both instances, since 20 is below 60. Entries
            // of destroyed objects do not hold the list back.
            if (c && now - static_cast<double>(c->deadTime) < static_cast<double>(m_cleanupTimeStep)) {
                allIdle = false;
                break;
            }
        }
        if (!allIdle) {
            ++it;
            continue;
        }
        for (const engine::Ref<AssetRefContainer>& entry : it->second)
            if (AssetRefContainer* c = entry.Get()) AddressableLoader::Destroy(&c->sceneObject());
        // erase returns the next list, which is why the loop header has no increment.
        it = m_mapAssetRef2ObjectPool.erase(it);
    }
}
