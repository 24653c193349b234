/*
 * Turns a catalog into shared location objects and answers keys from them. The constructor does
 * all the work: it builds the bundle locations first, because asset locations point to them, then
 * resolves each asset's bundles and fills the address, GUID and label maps. Locate, Keys and
 * FindBundle afterwards only read these tables, and the locations they return stay valid after the
 * locator is gone.
 */
#include "platform/content/resource_locator.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "platform/content/bundle_cache.h"

namespace content {

std::int64_t ComputeBundleDownloadSize(const ResourceLocation& location) {
    if (!location.IsBundle() || !location.bundle || !location.bundle->remote) return 0;
    const auto& b = *location.bundle;
    return BundleCache::IsCached(b.bundleName, b.hash, b.bundleSize) ? 0 : b.bundleSize;
}

// m_catalog is declared before m_id and so is initialised first; the fallback id reads its version
// from there, as the parameter has already been moved from.
ResourceLocator::ResourceLocator(Catalog catalog, std::filesystem::path packagedFolder, std::string catalogHash, std::string id)
    : m_catalog(std::move(catalog)), m_id(id.empty() ? CatalogFileStem(m_catalog.version) : std::move(id)), m_hash(std::move(catalogHash)) {
    std::unordered_map<std::string, LocationPtr> bundles;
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
        bundles[b.name] = loc;
        m_bundleLocations.push_back(loc);
    }
    // Filled completely before the next loop, since an asset may depend on one listed later. The
    // pointers hold because m_catalog.assets is not changed here.
    std::unordered_map<std::string, const CatalogAsset*> byAddress;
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
        // at() throws std::out_of_range for an unknown bundle, so the catalog must have been
        // validated.
        loc->dependencies.push_back(bundles.at(a.bundle));
        std::vector<const CatalogAsset*> queue{&a};
        // Goes by index because the queue grows during the walk. If A in bundle x depends on B in
        // y and C in x, the result is x, y.
        for (std::size_t i = 0; i < queue.size(); ++i) {
            for (const auto& d : queue[i]->dependencies) {
                if (!seenAssets.insert(d).second) continue;
                const CatalogAsset* dep = byAddress.at(d);
                // Queued even when its bundle is already listed, as its own dependencies may lead
                // to new bundles.
                queue.push_back(dep);
                if (seenBundles.insert(dep->bundle).second) loc->dependencies.push_back(bundles.at(dep->bundle));
            }
        }
        m_byAddress[a.address] = loc;
        m_byGuid[a.guid] = loc;
        for (const auto& l : a.labels) {
            auto [it, inserted] = m_byLabel.try_emplace(l);
            if (inserted) m_labelOrder.push_back(l);
            // An asset that repeats a label is still listed once under it.
            if (std::find(it->second.begin(), it->second.end(), loc) == it->second.end()) it->second.push_back(loc);
        }
        m_assetLocations.push_back(std::move(loc));
    }
}

bool ResourceLocator::Locate(std::string_view key, std::string_view type, LocationList& out) const {
    const std::string k(key);
    auto add = [&](const LocationPtr& loc) {
        if (!type.empty() && loc->resourceType != type) return;
        if (std::find(out.begin(), out.end(), loc) == out.end()) out.push_back(loc);
    };
    // Tells whether the key is known, not whether anything was added: a key whose assets all have
    // another type returns true and leaves out unchanged.
    bool found = false;
    if (auto it = m_byAddress.find(k); it != m_byAddress.end()) {
        add(it->second);
        found = true;
    }
    if (auto it = m_byGuid.find(k); it != m_byGuid.end()) {
        add(it->second);
        found = true;
    }
    if (auto it = m_byLabel.find(k); it != m_byLabel.end()) {
        for (const auto& loc : it->second) add(loc);
        found = true;
    }
    return found;
}

// A string that serves as both an address and a label appears twice.
std::vector<std::string> ResourceLocator::Keys() const {
    std::vector<std::string> keys;
    for (const auto& loc : m_assetLocations) keys.push_back(loc->primaryKey);
    for (const auto& loc : m_assetLocations) keys.push_back(loc->guid);
    for (const auto& l : m_labelOrder) keys.push_back(l);
    return keys;
}

LocationPtr ResourceLocator::FindBundle(std::string_view name) const {
    for (const auto& loc : m_bundleLocations)
        if (loc->primaryKey == name) return loc;
    return nullptr;
}

}  // namespace content
