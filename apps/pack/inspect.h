// harbel-pack inspect DIR and harbel-pack diff OLD NEW: what a built content version holds, and
// what a client on one version downloads to reach another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "built_content.h"

namespace pack {

// The listing of `inspect`: the catalog, every bundle with its assets (type, labels, bytes), the
// Lua modules inside each code pack, and the labels with the bundles they pull in. False with
// `error` when the folder is no built content or a bundle is missing or damaged.
bool InspectContent(const std::filesystem::path& folder, std::string& listing, std::string& error);

struct BundleChange {
    std::string name;
    std::int64_t bytes = 0;   // what the client downloads for it (0: nothing)
    // "new", "changed", "unchanged, now remote" (downloaded: the app has it packaged, the cache
    // does not), "unchanged (cached)", "unchanged (packaged)", or "packaged, but the old app lacks
    // it" (new or changed and marked packaged: no client on the old version can get it)
    std::string why;
};

struct ContentDiff {
    std::vector<BundleChange> bundles;       // every bundle of the new version, in catalog order
    std::int64_t downloadBytes = 0;          // the sum a client on the old version downloads
    std::vector<std::string> addedAssets, removedAssets, changedLuaModules;
    std::vector<std::string> problems;       // why clients on the old version would refuse the new one
};

// A client on `oldFolder` (its packaged bundles in the app, its remote ones in its bundle cache)
// updating to `newFolder` downloads every remote bundle of the new catalog that it holds under
// neither name nor hash. Packaged bundles of the new version cost nothing; one that the old
// version does not have byte for byte is a problem (clients refuse such an update).
bool DiffContent(const std::filesystem::path& oldFolder, const std::filesystem::path& newFolder, ContentDiff& diff,
                 std::string& error);

std::string FormatDiff(const ContentDiff& diff);

}  // namespace pack
