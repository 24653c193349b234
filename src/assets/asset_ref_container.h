// Partial: what exists - the template reference and the pool time of a pooled instance. What is
// left - telling the instance's Lua components (LuaComponent) that it goes into the pool
// ("OnDestroy") and comes out of it ("ReinitFromPool"); Reinit and Cleanup are the places.
//
// AssetRefContainer: the component that marks an instance made from an object template with the
// template's reference, so GameObjectPool can pool it per template. Main thread.
#pragma once

#include <optional>

#include "assets/asset_reference.h"
#include "platform/engine/component.h"

class AssetRefContainer : public engine::Behaviour {
public:
    // Stores the reference the instance was made from.
    void Init(const AssetReference& assetReference);
    // The instance comes out of the pool.
    void Reinit();
    // The instance goes into the pool.
    void Cleanup();

    const std::optional<AssetReference>& assetRef() const { return m_assetRef; }
    void SetAssetRef(std::optional<AssetReference> reference) { m_assetRef = std::move(reference); }
    // Scene-time seconds at which it entered the pool (scripts may set it).
    float deadTime = 0;

private:
    std::optional<AssetReference> m_assetRef;
};
