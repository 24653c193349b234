/*
 * Finds and parses the single catalog in a built version's folder, then answers questions about
 * what lies beside it. ReadBuiltContent fills the BuiltContent that BundleFile needs to turn a
 * catalog entry into a path on disk. The code pack functions need no catalog: they work on an
 * address or on a pack's bytes alone.
 */
#include "built_content.h"

#include "assets/crypt.h"
#include "platform/content/pack_format.h"
#include "platform/engine/atomic_file.h"

namespace pack {

bool ReadBuiltContent(const std::filesystem::path& folder, BuiltContent& out, std::string& error) {
    std::error_code ec;
    std::vector<std::filesystem::path> catalogs;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("catalog_", 0) == 0 && entry.path().extension() == ".json") catalogs.push_back(entry.path());
    }
    // A folder that cannot be opened yields an end iterator, so the loop runs zero times; testing
    // ec first keeps that from being reported as a missing catalog.
    if (ec) {
        error = folder.string() + ": " + ec.message();
        return false;
    }
    if (catalogs.size() != 1) {
        error = folder.string() + (catalogs.empty() ? " holds no catalog_<version>.json" : " holds more than one catalog_<version>.json");
        return false;
    }
    std::string text;
    if (engine::ReadWholeFile(catalogs.front(), text, &error) != engine::ReadFileResult::Ok) {
        error = "cannot read " + catalogs.front().string() + (error.empty() ? "" : ": " + error);
        return false;
    }
    std::string why;
    if (!content::ParseCatalog(text, out.catalog, &why)) {
        error = catalogs.front().string() + ": " + why;
        return false;
    }
    out.folder = folder;
    out.catalogFile = catalogs.front();
    return true;
}

std::filesystem::path BundleFile(const BuiltContent& built, const content::CatalogBundle& bundle) {
    if (!bundle.IsRemote()) return built.folder / bundle.loadPath;
    const std::size_t at = bundle.loadPath.rfind("/bundles/");
    // "<remote path>/bundles/ui_ab.bundle" becomes "bundles/ui_ab.bundle": rfind takes the last
    // match, and at + 1 drops its leading slash.
    return built.folder / (at == std::string::npos ? bundle.loadPath : bundle.loadPath.substr(at + 1));
}

bool ReadLuaPackModules(std::vector<std::uint8_t> bytes, std::vector<LuaModuleInfo>& modules, std::string& error) {
    modules.clear();
    if (bytes.empty()) return true;  // an empty pack
    // Must come before ParsePack, since the whole pack is enciphered, header included. The
    // parameter is a copy, so the caller's bytes stay enciphered.
    Crypt::CryptBytes(bytes);
    std::vector<content::PackEntryView> entries;
    if (!content::ParsePack(bytes, entries, &error)) return false;
    for (const auto& e : entries) modules.push_back({std::string(e.name), std::string(e.data.begin(), e.data.end())});
    return true;
}

bool IsCodePackAddress(const std::string& address) {
    constexpr std::string_view prefix = "Assets/Scripts/Lua/", suffix = ".bytes";
    // Strictly greater, so <name> has at least one character: prefix and suffix take 19 + 6 = 25,
    // and 26 is the shortest length accepted.
    return address.size() > prefix.size() + suffix.size() && address.compare(0, prefix.size(), prefix) == 0 &&
           address.compare(address.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace pack
