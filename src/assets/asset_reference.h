// A reference to one addressable asset, as content and scripts hold it: the asset's GUID in the
// catalog, which the package locates like an address (the reference's runtime key).
#pragma once

#include <string>
#include <utility>

class AssetReference {
public:
    AssetReference() = default;
    explicit AssetReference(std::string assetGuid) : m_assetGuid(std::move(assetGuid)) {}

    // The asset identifier (the catalog GUID).
    const std::string& AssetGUID() const { return m_assetGuid; }
    // What the package is asked to locate.
    const std::string& RuntimeKey() const { return m_assetGuid; }
    bool RuntimeKeyIsValid() const { return !m_assetGuid.empty(); }

private:
    std::string m_assetGuid;
};
