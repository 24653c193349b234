// GameObjectPool: keeps instances of object templates that the scripts no longer show, per
// template, and hands them out again instead of instantiating anew. A component of the boot scene
// (SingletonInSceneDontDestroy). The boot calls Init once; every restart calls Clear and switches
// recycleEnabled off (the scripts switch it on again).
//
// Pooled instances hang below "pool", an inactive object below the pool's own object, from
// Recycle until GetFromPool hands them out, Clear destroys them or the idle clean-up releases
// them: every m_cleanupTimeStep seconds (unscaled frame time; 0 or less: never) each template
// whose instances have all been pooled for at least that long is released whole; one younger
// instance keeps the whole list.
//
// Instances are released through AddressableLoader::Destroy, which gives the asset package its
// reference back for instances it made and destroys any other object.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "assets/asset_ref_container.h"
#include "assets/asset_reference.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/task.h"
#include "util/singleton.h"

namespace engine {
class SceneObject;
}
struct ResConfig;

class GameObjectPool : public SingletonInSceneDontDestroy<GameObjectPool> {
public:
    // --- settings (scene, scripts) ---
    float m_cleanupTimeStep = 0;
    bool recycleEnabled = true;

    // Creates the inactive pool root "pool" below the pool's object (once).
    void Init();

    // The last pooled instance of the template, re-initialised, still below the pool root; none
    // when there is none or it has been destroyed by other means (the entry is dropped).
    engine::SceneObject* GetFromPool(const AssetReference& assetRef);
    // A pooled instance moved below `parent` (none: a root) at local position `pos`, or a new one
    // loaded through AddressableLoader and marked with its template; none when nothing loads.
    engine::Task<engine::Ref<engine::SceneObject>> LoadPrefab(std::string fileKey, AssetReference assetRef,
                                                             engine::SceneObject* parent, engine::Vector3 pos);
    // The same for a data-list entry, then `callback(instance or none)`.
    void LoadPrefab(const ResConfig& resConfig, engine::SceneObject* parent, engine::Vector3 pos,
                    std::function<void(engine::SceneObject*)> callback);
    // Pools `go` when pooling is on and it carries a template reference; destroys it otherwise.
    // Nothing for none or for an object already directly below the pool root.
    void Recycle(engine::SceneObject* go);
    // Destroys every pooled instance and empties the pool. A failure is logged ("error happens
    // when clear " + the template's identifier) and the pass goes on with the next instance.
    void Clear();
    // Test-only: runs before each instance Clear destroys (a throw stands for a failing release).
    static inline std::function<void(engine::SceneObject*)> destroyForTests;

    // --- inspection ---
    engine::SceneObject* poolRoot() const { return m_poolTrans.Get(); }
    std::size_t PooledCount() const;
    std::size_t PooledCount(const std::string& assetGuid) const;

protected:
    void Update() override;

private:
    void RunCleanup();
    void DestroyPooled(engine::SceneObject* go);

    std::map<std::string, std::vector<engine::Ref<AssetRefContainer>>> m_mapAssetRef2ObjectPool;
    engine::Ref<engine::SceneObject> m_poolTrans;
    float m_cleanupTimer = 0;
};
