// Resource locations and the locator that answers keys from a catalog.
//
// A key is an asset's address, its GUID, or a label. Locating a label gives every asset with that
// label, in catalog order. An asset's location has as dependencies the locations of the bundles
// it needs: its own bundle first, then the bundles of the assets it depends on (transitively,
// each bundle once). A bundle location's internal id is its URL (remote) or its absolute path in
// the packaged content folder; its data is the BundleRequestOptions.
//
// Locations and locators are immutable once built: safe to read from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/content/catalog.h"

namespace content {

inline constexpr std::string_view BUNDLE_RESOURCE_TYPE = "bundle";

struct ResourceLocation;
using LocationPtr = std::shared_ptr<const ResourceLocation>;
using LocationList = std::vector<LocationPtr>;

// What the package needs to fetch and check one bundle.
struct BundleRequestOptions {
    std::string bundleName;
    std::string hash;          // MD5 of the file, 32 lower-case hex digits
    std::int64_t bundleSize = 0;
    bool remote = false;
};

struct ResourceLocation {
    std::string internalId;    // asset: its entry in its bundle; bundle: URL or packaged path
    std::string primaryKey;    // asset: its address; bundle: its name
    std::string resourceType;  // asset: its catalog type; bundle: "bundle"
    std::string guid;          // assets only
    LocationList dependencies;
    std::shared_ptr<const BundleRequestOptions> bundle;  // bundles only

    bool IsBundle() const { return resourceType == BUNDLE_RESOURCE_TYPE; }
    bool HasDependencies() const { return !dependencies.empty(); }
};

// Bytes still to download for a bundle location: its size when it is remote and not in the
// bundle cache (a cached file of the right size counts as present), otherwise 0. 0 for anything
// that is not a bundle location. Main thread or any thread.
std::int64_t ComputeBundleDownloadSize(const ResourceLocation& location);

class ResourceLocator {
public:
    // Builds the locations of a (validated) catalog. `packagedFolder` is where packaged bundle
    // load paths are resolved; `catalogHash` is the MD5 of the catalog's JSON text; `id` names the
    // locator (the stem of the catalog's file name; "catalog_" + version when empty).
    ResourceLocator(Catalog catalog, std::filesystem::path packagedFolder, std::string catalogHash, std::string id = {});

    // The catalog file's stem, e.g. "catalog_1.45.1".
    const std::string& LocatorId() const { return m_id; }
    const Catalog& catalog() const { return m_catalog; }
    const std::string& catalogHash() const { return m_hash; }

    // Appends the locations of `key` (of `type`, any when empty) to `out`, skipping locations
    // already in it; false when the key is unknown.
    bool Locate(std::string_view key, std::string_view type, LocationList& out) const;
    // Every key the locator answers (addresses, GUIDs, labels).
    std::vector<std::string> Keys() const;
    const LocationList& BundleLocations() const { return m_bundleLocations; }
    LocationPtr FindBundle(std::string_view name) const;

private:
    Catalog m_catalog;
    std::string m_id;
    std::string m_hash;
    LocationList m_assetLocations;   // catalog order
    LocationList m_bundleLocations;  // catalog order
    std::unordered_map<std::string, LocationPtr> m_bundleByName;  // the first bundle of a name
    std::unordered_map<std::string, LocationPtr> m_byAddress;
    std::unordered_map<std::string, LocationPtr> m_byGuid;
    std::unordered_map<std::string, LocationList> m_byLabel;
    std::vector<std::string> m_labelOrder;
};

using LocatorPtr = std::shared_ptr<const ResourceLocator>;

}  // namespace content
