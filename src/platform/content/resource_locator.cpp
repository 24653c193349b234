/*
 * Turns a catalog into shared, immutable locations and answers keys from them. The constructor
 * does all the work in two passes: bundles first, since each asset location then links to the
 * bundle locations it needs, and assets second, entering each under its address, GUID and labels.
 * Lookups afterwards only read those tables, so they need no lock. The download size is worked out
 * from a bundle location's request options and the bundle cache at the time of the call.
 */
#include "platform/content/resource_locator.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "platform/content/bundle_cache.h"

namespace content {

// All or nothing: a remote bundle of 500 bytes counts 500 until the cache reports it present, then
// 0. The null check must precede the dereference below.
std::int64_t ComputeBundleDownloadSize(const ResourceLocation& location) {
    if (!location.IsBundle() || !location.bundle || !location.bundle->remote) return 0;
    const auto& b = *location.bundle;
    return BundleCache::IsCached(b.bundleName, b.hash, b.bundleSize) ? 0 : b.bundleSize;
}

// `m_id` reads `m_catalog.version`, which works because `m_catalog` is declared, and so
// initialised, before it.
ResourceLocator::ResourceLocator(Catalog catalog, std::filesystem::path packagedFolder, std::string catalogHash, std::string id)
    : m_catalog(std::move(catalog)), m_id(id.empty() ? CatalogFileStem(m_catalog.version) : std::move(id)), m_hash(std::move(catalogHash)) {
    // Sized up front: rehashing 100 k-entry tables several times costs more than filling them.
    m_bundleByName.reserve(m_catalog.bundles.size());
    m_bundleLocations.reserve(m_catalog.bundles.size());
    m_assetLocations.reserve(m_catalog.assets.size());
    m_byAddress.reserve(m_catalog.assets.size());
    m_byGuid.reserve(m_catalog.assets.size());
    for (const auto& b : m_catalog.bundles) {
        auto loc = std::make_shared<ResourceLocation>();
        loc->internalId = b.IsRemote() ? b.loadPath : (packagedFolder / b.loadPath).lexically_normal().string();
        loc->primaryKey = b.name;
        loc->resourceType = std::string(BUNDLE_RESOURCE_TYPE);
        auto options = std::make_shared<BundleRequestOptions>();
        options->bundleName = b.name;
        options->hash = b.hash;
        options->bundleSize = b.size;
        options->remote = b.IsRemote();
        loc->bundle = std::move(options);
        // A repeated name keeps its first location here, while the list below receives both.
        m_bundleByName.try_emplace(b.name, loc);
        m_bundleLocations.push_back(loc);
    }
    // Points into `m_catalog.assets`, which must not change while the map is in use. For a
    // repeated address the last asset wins, as in `m_byAddress`.
    std::unordered_map<std::string, const CatalogAsset*> byAddress;
    byAddress.reserve(m_catalog.assets.size());
    for (const auto& a : m_catalog.assets) byAddress[a.address] = &a;

    for (const auto& a : m_catalog.assets) {
        auto loc = std::make_shared<ResourceLocation>();
        loc->internalId = a.entry;
        loc->primaryKey = a.address;
        loc->resourceType = a.type;
        loc->guid = a.guid;
        // Own bundle first, then the bundles of the dependencies, breadth-first, each once (a
        // dependency cycle in the catalog just ends the walk).
        std::unordered_set<std::string> seenBundles{a.bundle};
        std::unordered_set<std::string> seenAssets{a.address};
        // `at` throws on an unknown bundle, as it does below for an unknown dependency address, so
        // the catalog must be validated beforehand.
        loc->dependencies.push_back(m_bundleByName.at(a.bundle));
        std::vector<const CatalogAsset*> queue{&a};
        // By index, because the loop body appends to the queue. If A (bundle b1) depends on B (b2)
        // and C (b1), and B on D (b3), the result is b1, b2, b3.
        for (std::size_t i = 0; i < queue.size(); ++i) {
            for (const auto& d : queue[i]->dependencies) {
                if (!seenAssets.insert(d).second) continue;
                const CatalogAsset* dep = byAddress.at(d);
                queue.push_back(dep);
                if (seenBundles.insert(dep->bundle).second) loc->dependencies.push_back(m_bundleByName.at(dep->bundle));
            }
        }
        m_byAddress[a.address] = loc;
        m_byGuid[a.guid] = loc;
        for (const auto& l : a.labels) {
            auto [it, inserted] = m_byLabel.try_emplace(l);
            if (inserted) m_labelOrder.push_back(l);
            // This asset is the newest in every list it joins: a label it repeats finds it last.
            if (it->second.empty() || it->second.back() != loc) it->second.push_back(loc);
        }
        // Must stay last: the move leaves `loc` null, and the tables above need their copies
        // first.
        m_assetLocations.push_back(std::move(loc));
    }
}

// True means the key is known, even if the type filter or earlier entries in `out` leave nothing
// to append.
bool ResourceLocator::Locate(std::string_view key, std::string_view type, LocationList& out) const {
    const std::string k(key);
    const LocationPtr* byAddress = nullptr;
    const LocationPtr* byGuid = nullptr;
    const LocationList* byLabel = nullptr;
    if (auto it = m_byAddress.find(k); it != m_byAddress.end()) byAddress = &it->second;
    if (auto it = m_byGuid.find(k); it != m_byGuid.end()) byGuid = &it->second;
    if (auto it = m_byLabel.find(k); it != m_byLabel.end()) byLabel = &it->second;
    if (!byAddress && !byGuid && !byLabel) return false;

    // A label's list holds each asset once; only what `out` already holds and the address and
    // GUID hits can repeat, so a set of those replaces a search of `out` per location.
    std::unordered_set<const ResourceLocation*> present;
    const bool mayRepeat = !out.empty() || byAddress || byGuid;
    if (mayRepeat)
        for (const auto& loc : out) present.insert(loc.get());
    auto add = [&](const LocationPtr& loc) {
        // Filtered by type before being recorded as present. Repeats are recognised by pointer,
        // not by address text.
        if (!type.empty() && loc->resourceType != type) return;
        if (mayRepeat && !present.insert(loc.get()).second) return;
        out.push_back(loc);
    };
    if (byAddress) add(*byAddress);
    if (byGuid) add(*byGuid);
    if (byLabel) {
        out.reserve(out.size() + byLabel->size());
        for (const auto& loc : *byLabel) add(loc);
    }
    return true;
}

// Not deduplicated: a text that is both an address and a label is listed twice.
std::vector<std::string> ResourceLocator::Keys() const {
    std::vector<std::string> keys;
    for (const auto& loc : m_assetLocations) keys.push_back(loc->primaryKey);
    for (const auto& loc : m_assetLocations) keys.push_back(loc->guid);
    for (const auto& l : m_labelOrder) keys.push_back(l);
    return keys;
}

LocationPtr ResourceLocator::FindBundle(std::string_view name) const {
    auto it = m_bundleByName.find(std::string(name));
    return it == m_bundleByName.end() ? nullptr : it->second;
}

}  // namespace content
