// The content catalog: which addressable assets exist, their addresses, GUIDs, labels and
// dependencies, and the bundles that hold them. Format documented in FORMATS.md beside this file.
//
// Catalogs come from the packaged content and from the content network, so ParseCatalog checks
// everything before a catalog is used: types and ranges of every field, unique bundle names and
// addresses, references to existing bundles and assets, hash and size formats, and load paths
// (remote ones must be http(s) URLs; packaged ones must be relative paths that stay inside the
// packaged content folder). A catalog that fails any check is refused as a whole.
//
// Plain data and functions: safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace content {

inline constexpr int CATALOG_FORMAT_VERSION = 1;
inline constexpr std::size_t MAX_BUNDLE_NAME_BYTES = 100;

struct CatalogBundle {
    std::string name;        // unique; at most 100 bytes, no control characters or '/' '\\'
    std::string loadPath;    // "http(s)://..." (remote) or a relative path below the packaged folder
    std::string hash;        // MD5 of the bundle file, 32 lower-case hex digits
    std::int64_t size = 0;   // bytes of the bundle file
    bool IsRemote() const;
};

struct CatalogAsset {
    std::string address;     // unique, e.g. "Assets/Data/Hero.bytes"
    std::string guid;        // unique, 32 lower-case hex digits
    std::string type;        // "text", "texture", "sprite", "audio", "data", "template", "scene" or a registered type
    std::string bundle;      // the bundle holding the bytes
    std::string entry;       // the entry name inside that bundle
    std::vector<std::string> labels;
    std::vector<std::string> dependencies;  // addresses of assets this one needs loaded with it
};

struct Catalog {
    int formatVersion = CATALOG_FORMAT_VERSION;
    std::string version;             // the content version, three dot-separated numbers
    std::string remoteHashUrl;       // where the newer catalog's hash is published ("" none)
    std::string remoteJsonUrl;       // where the newer catalog is published ("" none)
    std::vector<CatalogBundle> bundles;
    std::vector<CatalogAsset> assets;

    const CatalogBundle* FindBundle(std::string_view name) const;
    const CatalogAsset* FindAsset(std::string_view address) const;
};

// "catalog_" + version: the locator id and the stem of the catalog's files.
std::string CatalogFileStem(std::string_view version);
// Three dot-separated decimal numbers, each 1 to 9 digits.
bool IsContentVersion(std::string_view version);
bool IsRemoteLoadPath(std::string_view path);

// False with `error` set when the text is not a valid catalog; `out` is then unchanged.
bool ParseCatalog(std::string_view json, Catalog& out, std::string* error = nullptr);
// Pretty-printed JSON that ParseCatalog reads back (the content build writes this).
std::string SerializeCatalog(const Catalog& catalog);

}  // namespace content
