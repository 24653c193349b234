/*
 * Lists what one built content version holds, and compares two versions as seen by a client that
 * updates. Both paths start from the catalog that ReadBuiltContent fills and open bundles through
 * LoadBundle, so no entry is used before its file has matched the catalog. The comparison takes
 * download sizes from the catalogs alone and opens just the bundles that hold code packs. A
 * failure comes back as false with a message in error; FormatDiff turns a finished comparison into
 * text.
 */
#include "inspect.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "platform/content/digest.h"
#include "platform/content/pack_format.h"
#include "platform/engine/atomic_file.h"

namespace pack {
namespace {

// The parsed entries travel together with the bytes they were parsed from, so keep both in one
// object.
struct BundleBytes {
    std::vector<std::uint8_t> bytes;
    std::vector<content::PackEntryView> entries;
};

// Reads, verifies and parses in that order. On false, out may be partly filled, so callers return
// without using it.
bool LoadBundle(const BuiltContent& built, const content::CatalogBundle& bundle, BundleBytes& out, std::string& error) {
    const std::filesystem::path file = BundleFile(built, bundle);
    std::string text;
    if (engine::ReadWholeFile(file, text, &error) != engine::ReadFileResult::Ok) {
        error = "bundle " + bundle.name + ": cannot read " + file.string() + (error.empty() ? "" : ": " + error);
        return false;
    }
    out.bytes.assign(text.begin(), text.end());
    // What a client checks on download: a file that differs from its catalog entry is named here.
    if (static_cast<std::int64_t>(text.size()) != bundle.size || content::Md5Hex(text) != bundle.hash) {
        error = "bundle " + bundle.name + " (" + file.string() + ") does not match the catalog's size and MD5";
        return false;
    }
    if (!content::ParsePack(out.bytes, out.entries, &error)) {
        error = "bundle " + bundle.name + " (" + file.string() + "): " + error;
        return false;
    }
    return true;
}

// The first entry of that name wins; null when there is none. The pointer leads into b.entries, so
// it holds only while b lives and its entries stay unchanged.
const content::PackEntryView* FindEntry(const BundleBytes& b, const std::string& name) {
    for (const auto& e : b.entries)
        if (e.name == name) return &e;
    return nullptr;
}

std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : ",") + s;
    return out;
}

// module name -> bytes of every code pack of a version.
bool LuaModulesOf(const BuiltContent& built, std::map<std::string, std::string>& modules, std::string& error) {
    // Several packs can share a bundle, so each bundle is read and hashed once and kept here by
    // name. A failed load ends the function, so a half-filled element is never found again.
    std::map<std::string, BundleBytes> loaded;
    for (const auto& a : built.catalog.assets) {
        if (!IsCodePackAddress(a.address)) continue;
        const content::CatalogBundle* bundle = built.catalog.FindBundle(a.bundle);
        if (!bundle) continue;
        if (!loaded.count(a.bundle) && !LoadBundle(built, *bundle, loaded[a.bundle], error)) return false;
        const content::PackEntryView* e = FindEntry(loaded[a.bundle], a.entry);
        if (!e) continue;
        std::vector<LuaModuleInfo> infos;
        if (!ReadLuaPackModules(std::vector<std::uint8_t>(e->data.begin(), e->data.end()), infos, error)) return false;
        // The pack's address is part of the key, so equal module names in two packs stay apart:
        // module M in pack P becomes "P:M". A module moved to another pack therefore shows in the
        // diff as one new and one removed.
        for (auto& m : infos) modules[a.address + ":" + m.name] = std::move(m.code);
    }
    return true;
}

}  // namespace

bool InspectContent(const std::filesystem::path& folder, std::string& listing, std::string& error) {
    BuiltContent built;
    if (!ReadBuiltContent(folder, built, error)) return false;
    const content::Catalog& c = built.catalog;
    std::ostringstream out;
    out << "content " << c.version << " (" << built.catalogFile.filename().string() << ")\n";
    out << "remote catalog: " << (c.remoteJsonUrl.empty() ? "none" : c.remoteJsonUrl) << "\n";
    std::map<std::string, std::set<std::string>> labelBundles;
    std::map<std::string, int> labelAssets;
    for (const auto& b : c.bundles) {
        // Lives for one turn of the loop, so only one bundle's contents are in memory at a time.
        BundleBytes loaded;
        if (!LoadBundle(built, b, loaded, error)) return false;
        std::vector<const content::CatalogAsset*> assets;
        for (const auto& a : c.assets)
            if (a.bundle == b.name) assets.push_back(&a);
        out << "bundle " << b.name << ": " << (b.IsRemote() ? "remote" : "packaged") << ", " << b.size << " bytes, "
            << assets.size() << " assets, " << b.loadPath << "\n";
        for (const content::CatalogAsset* a : assets) {
            const content::PackEntryView* e = FindEntry(loaded, a->entry);
            out << "  " << a->address << "  " << a->type << "  [" << Join(a->labels) << "]  "
                << (e ? std::to_string(e->data.size()) + " bytes" : std::string("MISSING from the bundle")) << "\n";
            // Labels are counted from the catalog, even for an asset whose entry is missing from
            // the bundle.
            for (const auto& l : a->labels) {
                labelBundles[l].insert(b.name);
                ++labelAssets[l];
            }
            if (e && IsCodePackAddress(a->address)) {
                std::vector<LuaModuleInfo> modules;
                if (!ReadLuaPackModules(std::vector<std::uint8_t>(e->data.begin(), e->data.end()), modules, error)) {
                    error = a->address + ": " + error;
                    return false;
                }
                out << "    code pack: " << modules.size() << (modules.size() == 1 ? " module" : " modules") << "\n";
                for (const auto& m : modules) out << "      " << m.name << "  " << m.code.size() << " bytes\n";
            }
        }
    }
    out << "labels:\n";
    for (const auto& [label, bundles] : labelBundles) {
        // A label's cost is in whole bundles: the set holds each name once, however many of its
        // assets carry the label. A packaged bundle of 1000 bytes and a remote one of 500 give
        // "1500 bytes (500 remote)". A bundle shared by two labels counts in both, so the rows
        // don't add up to the version's size.
        std::int64_t bytes = 0, remoteBytes = 0;
        std::vector<std::string> names(bundles.begin(), bundles.end());
        for (const auto& n : names) {
            // The names were collected from c.bundles above, so the lookup is used without a null
            // check.
            const content::CatalogBundle* b = c.FindBundle(n);
            bytes += b->size;
            if (b->IsRemote()) remoteBytes += b->size;
        }
        out << "  " << label << ": " << labelAssets[label] << " assets in " << Join(names) << ", " << bytes << " bytes ("
            << remoteBytes << " remote)\n";
    }
    // Assigned only here, so a failure part way leaves the caller's listing as it was.
    listing = out.str();
    return true;
}

bool DiffContent(const std::filesystem::path& oldFolder, const std::filesystem::path& newFolder, ContentDiff& diff,
                 std::string& error) {
    BuiltContent before, after;
    if (!ReadBuiltContent(oldFolder, before, error) || !ReadBuiltContent(newFolder, after, error)) return false;
    // Cleared once both catalogs are read. A later failure in LuaModulesOf leaves it partly
    // filled, so use it only after true.
    diff = {};
    // Walks the new catalog, so a bundle that only the old version had gets no row.
    for (const auto& b : after.catalog.bundles) {
        const content::CatalogBundle* old = before.catalog.FindBundle(b.name);
        // True only when old is not null, which is why the branches below may read old->IsRemote()
        // after testing it.
        const bool same = old && old->hash == b.hash && old->size == b.size;
        BundleChange change{b.name, 0, ""};
        if (!b.IsRemote()) {
            change.why = same && !old->IsRemote() ? "unchanged (packaged)" : "packaged, but the old app lacks it";
            // The text in why doubles as the test here, so this literal and the one above must
            // change together.
            if (change.why != "unchanged (packaged)")
                diff.problems.push_back("bundle " + b.name + " is marked packaged, but the old version's app does not hold it; "
                                        "mark it remote (or build with --base)");
        }
        else if (same && old->IsRemote()) change.why = "unchanged (cached)";
        else {
            change.bytes = b.size;
            // At this point same means the old version had identical bytes but packaged, so the
            // full size still counts. For example, a new bundle of 300 bytes beside a cached one
            // of 200 makes downloadBytes 300.
            change.why = !old ? "new" : same ? "unchanged, now remote" : "changed";
        }
        diff.downloadBytes += change.bytes;
        diff.bundles.push_back(change);
    }
    std::set<std::string> oldAddresses, newAddresses;
    for (const auto& a : before.catalog.assets) oldAddresses.insert(a.address);
    for (const auto& a : after.catalog.assets) newAddresses.insert(a.address);
    // set_difference needs both ranges sorted, which the sets guarantee. Only addresses are
    // compared: an asset with new bytes under its old address shows up through its bundle, not
    // here.
    std::set_difference(newAddresses.begin(), newAddresses.end(), oldAddresses.begin(), oldAddresses.end(),
                        std::back_inserter(diff.addedAssets));
    std::set_difference(oldAddresses.begin(), oldAddresses.end(), newAddresses.begin(), newAddresses.end(),
                        std::back_inserter(diff.removedAssets));
    std::map<std::string, std::string> oldModules, newModules;
    if (!LuaModulesOf(before, oldModules, error) || !LuaModulesOf(after, newModules, error)) return false;
    // Code is compared by content, module by module, so a rebuilt pack with equal modules reports
    // none as changed.
    for (const auto& [name, code] : newModules) {
        const auto it = oldModules.find(name);
        if (it == oldModules.end()) diff.changedLuaModules.push_back(name + " (new)");
        else if (it->second != code) diff.changedLuaModules.push_back(name);
    }
    for (const auto& [name, code] : oldModules)
        if (!newModules.count(name)) diff.changedLuaModules.push_back(name + " (removed)");
    return true;
}

// Problems come last, after the total, which is printed even when it is 0.
std::string FormatDiff(const ContentDiff& d) {
    std::ostringstream out;
    for (const auto& b : d.bundles) out << "bundle " << b.name << ": " << b.why << ", " << b.bytes << " bytes to download\n";
    for (const auto& a : d.addedAssets) out << "asset added: " << a << "\n";
    for (const auto& a : d.removedAssets) out << "asset removed: " << a << "\n";
    for (const auto& m : d.changedLuaModules) out << "Lua module changed: " << m << "\n";
    out << "download: " << d.downloadBytes << " bytes\n";
    for (const auto& p : d.problems) out << "problem: " << p << "\n";
    return out.str();
}

}  // namespace pack
