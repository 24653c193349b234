// Catalogs from the network: parsing checks everything, and an accepted catalog builds its
// locations and serialises back to an equal catalog.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/content/catalog.h"
#include "platform/content/resource_locator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    content::Catalog catalog;
    if (!content::ParseCatalog(json, catalog)) return 0;
    const std::string text = content::SerializeCatalog(catalog);
    content::Catalog again;
    if (!content::ParseCatalog(text, again) || content::SerializeCatalog(again) != text) std::abort();
    const content::ResourceLocator locator(std::move(catalog), "/packaged", "00000000000000000000000000000000");
    for (const auto& key : locator.Keys()) {
        content::LocationList out;
        if (!locator.Locate(key, {}, out) || out.empty()) std::abort();
    }
    // Packaged bundle paths never leave the packaged folder.
    for (const auto& bundle : locator.BundleLocations()) {
        if (bundle->bundle->remote) continue;
        if (bundle->internalId.rfind("/packaged/", 0) != 0 || bundle->internalId.find("/../") != std::string::npos) std::abort();
    }
    return 0;
}
