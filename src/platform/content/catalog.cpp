/*
 * Turns catalog JSON into a Catalog and back, and answers lookups on the result. ParseCatalog
 * fills a local Catalog from the top: header fields, then bundles, then assets, because assets are
 * checked against the bundle names gathered before, and dependencies against the complete set of
 * addresses at the end. The small readers above it throw Invalid naming the place, and a single
 * catch turns that into false and a message. SerializeCatalog writes the same members without
 * checking them.
 */
#include "platform/content/catalog.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cctype>
#include <stdexcept>
#include <unordered_set>

#include "platform/content/digest.h"
#include "platform/engine/json_parse.h"

namespace content {
namespace {

// Stays inside this file: ParseCatalog catches it, so callers see a bool and a text rather than an
// exception.
struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const rapidjson::Value& Member(const rapidjson::Value& object, const char* name, const std::string& where) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd()) throw Invalid(where + ": missing \"" + name + "\"");
    return it->value;
}

// An absent optional member reads as an empty string, yet one of the wrong type is refused even
// when optional. The explicit length keeps embedded NUL characters, which HasControl can then
// find.
std::string String(const rapidjson::Value& object, const char* name, const std::string& where, bool required = true) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd()) {
        if (required) throw Invalid(where + ": missing \"" + name + "\"");
        return {};
    }
    if (!it->value.IsString()) throw Invalid(where + ": \"" + name + "\" is not a string");
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

// The list may be absent or empty, but its items may not be empty; one bad item refuses the
// catalog.
std::vector<std::string> StringList(const rapidjson::Value& object, const char* name, const std::string& where) {
    std::vector<std::string> out;
    auto it = object.FindMember(name);
    if (it == object.MemberEnd()) return out;
    if (!it->value.IsArray()) throw Invalid(where + ": \"" + name + "\" is not an array");
    for (const auto& v : it->value.GetArray()) {
        if (!v.IsString() || v.GetStringLength() == 0) throw Invalid(where + ": \"" + name + "\" holds a non-string or empty item");
        out.emplace_back(v.GetString(), v.GetStringLength());
    }
    return out;
}

bool HasControl(std::string_view s) {
    // Unsigned matters: where char is signed, UTF-8 bytes from 0x80 up would be negative, compare
    // below 0x20 and get non-ASCII names refused.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// A packaged load path: relative, '/' separated, no empty, "." or ".." parts, no backslash.
bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // The bound is <= so that a trailing slash is seen: for "a/" start becomes 2, equal to the
    // size, and the empty last part is refused. For "a/b" the parts are "a" and "b", then start is
    // 4 and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

void CheckName(const std::string& value, const std::string& what, const std::string& where) {
    if (value.empty()) throw Invalid(where + ": empty " + what);
    if (HasControl(value)) throw Invalid(where + ": " + what + " holds control characters");
}

}  // namespace

bool CatalogBundle::IsRemote() const { return IsRemoteLoadPath(loadPath); }

// A linear search that returns a pointer into bundles, or null when the name is absent; changing
// the vector can leave that pointer dangling. FindAsset works the same way on assets.
const CatalogBundle* Catalog::FindBundle(std::string_view name) const {
    for (const auto& b : bundles)
        if (b.name == name) return &b;
    return nullptr;
}

const CatalogAsset* Catalog::FindAsset(std::string_view address) const {
    for (const auto& a : assets)
        if (a.address == address) return &a;
    return nullptr;
}

std::string CatalogFileStem(std::string_view version) { return "catalog_" + std::string(version); }

// Counts the dots in parts and the digits since the last dot. "1.20.3" ends with parts 2 and
// digits 1 and passes; "1.2" has one dot, "1..2" meets a dot with no digits before it, and "1.2."
// ends with digits 0, so these three fail. At most nine digits keep each number within a 32-bit
// int; leading zeros are allowed.
bool IsContentVersion(std::string_view version) {
    int parts = 0;
    std::size_t digits = 0;
    for (char c : version) {
        if (c == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 9) return false;
        } else {
            return false;
        }
    }
    return parts == 2 && digits > 0;
}

bool IsRemoteLoadPath(std::string_view path) {
    return path.rfind("https://", 0) == 0 || path.rfind("http://", 0) == 0;
}

bool ParseCatalog(std::string_view json, Catalog& out, std::string* error) {
    try {
        rapidjson::Document doc;
        std::string parseError;
        if (!engine::ParseJson(doc, json, &parseError)) throw Invalid("not JSON: " + parseError);
        if (!doc.IsObject()) throw Invalid("catalog: not a JSON object");
        // Filled in place of out, which is assigned only after the last check.
        Catalog c;
        const auto& format = Member(doc, "formatVersion", "catalog");
        if (!format.IsInt()) throw Invalid("catalog: \"formatVersion\" is not an integer");
        c.formatVersion = format.GetInt();
        // Checked before the members below are read, so a catalog in another format is reported as
        // such and not as a missing or mistyped field.
        if (c.formatVersion != CATALOG_FORMAT_VERSION)
            throw Invalid("catalog: format version " + std::to_string(c.formatVersion) + " is not supported");
        c.version = String(doc, "version", "catalog");
        if (!IsContentVersion(c.version)) throw Invalid("catalog: version \"" + c.version + "\" is not three dot-separated numbers");
        // Optional as a whole, but once present it needs both URLs.
        if (auto it = doc.FindMember("remoteCatalog"); it != doc.MemberEnd()) {
            if (!it->value.IsObject()) throw Invalid("catalog: \"remoteCatalog\" is not an object");
            c.remoteHashUrl = String(it->value, "hash", "remoteCatalog");
            c.remoteJsonUrl = String(it->value, "json", "remoteCatalog");
            if (!IsRemoteLoadPath(c.remoteHashUrl) || !IsRemoteLoadPath(c.remoteJsonUrl) || HasControl(c.remoteHashUrl) ||
                HasControl(c.remoteJsonUrl))
                throw Invalid("remoteCatalog: hash and json must be http(s) URLs");
        }

        const auto& bundles = Member(doc, "bundles", "catalog");
        if (!bundles.IsArray()) throw Invalid("catalog: \"bundles\" is not an array");
        // Serves twice: insert finds repeated names here, and the asset loop looks its bundles up
        // in it.
        std::unordered_set<std::string> bundleNames;
        for (rapidjson::SizeType i = 0; i < bundles.Size(); ++i) {
            const auto& b = bundles[i];
            const std::string where = "bundle " + std::to_string(i);
            if (!b.IsObject()) throw Invalid(where + ": not an object");
            CatalogBundle bundle;
            bundle.name = String(b, "name", where);
            CheckName(bundle.name, "name", where);
            if (bundle.name.size() > MAX_BUNDLE_NAME_BYTES) throw Invalid(where + ": name longer than 100 bytes");
            if (bundle.name.find_first_of("/\\") != std::string::npos) throw Invalid(where + ": name holds a path separator");
            if (!bundleNames.insert(bundle.name).second) throw Invalid(where + ": bundle name \"" + bundle.name + "\" repeated");
            bundle.loadPath = String(b, "loadPath", where);
            if (HasControl(bundle.loadPath)) throw Invalid(where + ": load path holds control characters");
            if (!bundle.IsRemote() && !IsSafeRelativePath(bundle.loadPath))
                throw Invalid(where + ": load path \"" + bundle.loadPath + "\" is neither an http(s) URL nor a relative path inside the content folder");
            bundle.hash = String(b, "hash", where);
            if (!IsMd5Hex(bundle.hash)) throw Invalid(where + ": hash is not 32 hexadecimal digits");
            // BundleCache::Verify compares the hash as text and the cache uses it as a folder
            // name, so one spelling has to hold everywhere.
            for (char& ch : bundle.hash) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            const auto& size = Member(b, "size", where);
            // IsInt64 refuses fractions and values beyond the signed 64-bit range; zero is
            // allowed.
            if (!size.IsInt64() || size.GetInt64() < 0) throw Invalid(where + ": size is not a non-negative integer");
            bundle.size = size.GetInt64();
            c.bundles.push_back(std::move(bundle));
        }

        const auto& assets = Member(doc, "assets", "catalog");
        if (!assets.IsArray()) throw Invalid("catalog: \"assets\" is not an array");
        std::unordered_set<std::string> addresses, guids;
        for (rapidjson::SizeType i = 0; i < assets.Size(); ++i) {
            const auto& a = assets[i];
            const std::string where = "asset " + std::to_string(i);
            if (!a.IsObject()) throw Invalid(where + ": not an object");
            CatalogAsset asset;
            asset.address = String(a, "address", where);
            CheckName(asset.address, "address", where);
            if (!addresses.insert(asset.address).second) throw Invalid(where + ": address \"" + asset.address + "\" repeated");
            asset.guid = String(a, "guid", where);
            if (!IsMd5Hex(asset.guid)) throw Invalid(where + ": guid is not 32 hexadecimal digits");
            // Folded before the insert below, so two GUIDs that differ only in case count as
            // repeated.
            for (char& ch : asset.guid) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (!guids.insert(asset.guid).second) throw Invalid(where + ": guid repeated");
            asset.type = String(a, "type", where);
            CheckName(asset.type, "type", where);
            asset.bundle = String(a, "bundle", where);
            if (!bundleNames.count(asset.bundle)) throw Invalid(where + ": bundle \"" + asset.bundle + "\" is not in the catalog");
            asset.entry = String(a, "entry", where, false);
            // An "entry" left out or empty means that the bundle holds the asset under its
            // address.
            if (asset.entry.empty()) asset.entry = asset.address;
            asset.labels = StringList(a, "labels", where);
            for (const auto& l : asset.labels) CheckName(l, "label", where);
            asset.dependencies = StringList(a, "dependencies", where);
            c.assets.push_back(std::move(asset));
        }
        // A second pass, since an asset may name one that comes later in the array. Only the
        // existence of the address is tested.
        for (const auto& a : c.assets)
            for (const auto& d : a.dependencies)
                if (!addresses.count(d)) throw Invalid("asset \"" + a.address + "\": dependency \"" + d + "\" is not in the catalog");
        out = std::move(c);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

// Members come out in a fixed order, so equal catalogs give identical text. Nothing is validated:
// what ParseCatalog would refuse is written as it stands.
std::string SerializeCatalog(const Catalog& c) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent(' ', 2);
    auto str = [&w](const std::string& s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
    w.StartObject();
    w.Key("formatVersion");
    w.Int(c.formatVersion);
    w.Key("version");
    str(c.version);
    // Left out only when both URLs are empty, which ParseCatalog reads back as two empty strings.
    if (!c.remoteHashUrl.empty() || !c.remoteJsonUrl.empty()) {
        w.Key("remoteCatalog");
        w.StartObject();
        w.Key("hash");
        str(c.remoteHashUrl);
        w.Key("json");
        str(c.remoteJsonUrl);
        w.EndObject();
    }
    w.Key("bundles");
    w.StartArray();
    for (const auto& b : c.bundles) {
        w.StartObject();
        w.Key("name");
        str(b.name);
        w.Key("loadPath");
        str(b.loadPath);
        w.Key("hash");
        str(b.hash);
        w.Key("size");
        w.Int64(b.size);
        w.EndObject();
    }
    w.EndArray();
    w.Key("assets");
    w.StartArray();
    for (const auto& a : c.assets) {
        w.StartObject();
        w.Key("address");
        str(a.address);
        w.Key("guid");
        str(a.guid);
        w.Key("type");
        str(a.type);
        w.Key("bundle");
        str(a.bundle);
        w.Key("entry");
        str(a.entry);
        w.Key("labels");
        w.StartArray();
        for (const auto& l : a.labels) str(l);
        w.EndArray();
        // An empty list is omitted, as StringList reads a missing member as an empty one; labels
        // are written even when empty.
        if (!a.dependencies.empty()) {
            w.Key("dependencies");
            w.StartArray();
            for (const auto& d : a.dependencies) str(d);
            w.EndArray();
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace content
