// AssetRefContainer: the component that marks an instance made from an object template with the
// template's reference, so GameObjectPool can pool it per template, and tells the instance's
// script components (PoolScriptTarget: the Lua components of the instance and all its children,
// inactive ones included, as they were at Init) when it goes into the pool ("OnDestroy") and comes
// out of it ("ReinitFromPool"). A hook that fails is logged and the others still run. Main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "assets/asset_reference.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

class AssetRefContainer : public engine::Behaviour {
public:
    // Stores the reference the instance was made from and collects the script components.
    void Init(const AssetReference& assetReference);
    // The instance comes out of the pool.
    void Reinit();
    // The instance goes into the pool.
    void Cleanup();

    const std::optional<AssetReference>& assetRef() const { return m_assetRef; }
    void SetAssetRef(std::optional<AssetReference> reference) { m_assetRef = std::move(reference); }
    // Scene-time seconds at which it entered the pool (scripts may set it).
    float deadTime = 0;

    // The script components collected at Init that still live.
    std::size_t ScriptComponentCount() const;

private:
    void CallScripts(const std::string& funName);

    std::optional<AssetReference> m_assetRef;
    std::vector<engine::Ref<engine::Behaviour>> m_luaComponents;
};
