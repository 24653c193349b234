// A content version as harbel-pack wrote it (a folder with one catalog_<version>.json and its
// bundles/), read back for inspection, comparison and update builds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/content/catalog.h"

namespace pack {

struct BuiltContent {
    std::filesystem::path folder;
    std::filesystem::path catalogFile;
    content::Catalog catalog;
};

// Reads the one catalog_<version>.json of `folder`; false with `error` when there is none, more
// than one, or it does not parse.
bool ReadBuiltContent(const std::filesystem::path& folder, BuiltContent& out, std::string& error);

// The file of a bundle inside the built folder: the packaged path as it stands, a remote one by
// its "bundles/<file>" tail (the build writes every bundle below bundles/).
std::filesystem::path BundleFile(const BuiltContent& built, const content::CatalogBundle& bundle);

// One module of a code pack, read from the pack's enciphered bytes.
struct LuaModuleInfo {
    std::string name;
    std::string code;
};
// False with `error` when the bytes are no code pack (0 bytes are an empty one).
bool ReadLuaPackModules(std::vector<std::uint8_t> enciphered, std::vector<LuaModuleInfo>& modules, std::string& error);

// Whether an address is one of the code packs ("Assets/Scripts/Lua/<name>.bytes").
bool IsCodePackAddress(const std::string& address);

}  // namespace pack
