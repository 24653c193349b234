#include "assets/asset_ref_container.h"

void AssetRefContainer::Init(const AssetReference& assetReference) { m_assetRef = assetReference; }

// The Lua components of the instance hear of these once the script components exist.
void AssetRefContainer::Reinit() {}

void AssetRefContainer::Cleanup() {}
