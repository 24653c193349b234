/*
 * Collects an instance's script components once at Init and later calls a named hook on those that
 * still exist, logging failures one by one.
 */
#include "assets/asset_ref_container.h"

#include <exception>

#include "assets/pool_script_target.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"

void AssetRefContainer::Init(const AssetReference& assetReference) {
    m_assetRef = assetReference;
    // Cleared first, so a second Init does not list a component twice.
    m_luaComponents.clear();
    for (engine::Behaviour* b : sceneObject().GetComponentsInChildren<engine::Behaviour>(true))
        if (dynamic_cast<PoolScriptTarget*>(b)) m_luaComponents.emplace_back(b);
}

void AssetRefContainer::Reinit() { CallScripts("ReinitFromPool"); }

void AssetRefContainer::Cleanup() { CallScripts("OnDestroy"); }

std::size_t AssetRefContainer::ScriptComponentCount() const {
    std::size_t n = 0;
    // A destroyed component yields null and adds 0.
    for (const auto& c : m_luaComponents) n += c.Get() ? 1 : 0;
    return n;
}

void AssetRefContainer::CallScripts(const std::string& funName) {
    // A copy: a hook may destroy components or add new ones.
    const std::vector<engine::Ref<engine::Behaviour>> components = m_luaComponents;
    for (const engine::Ref<engine::Behaviour>& ref : components) {
        // Resolved only when its turn comes: an earlier hook may have destroyed this component,
        // and casting null gives null.
        auto* target = dynamic_cast<PoolScriptTarget*>(ref.Get());
        if (!target || !target->HasFunction(funName)) continue;
        try {
            target->Call(funName);
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("[GameObjectPool] ") + funName + " failed: " + e.what(), ref.Get());
        }
    }
}
