/*
 * Turns a manifest and a content folder into bundle files, a catalog and the catalog's hash.
 * BuildContent first reads the whole manifest into memory, grouping assets, code packs and atlases
 * by bundle, and checks them; only then does it write, bundles first and the catalog after them.
 * The helpers at the top throw Fault on bad input, and the two public build functions turn
 * exceptions into false plus an error text. BuildLuaPack serves both the manifest's code packs and
 * outside callers that want a folder checked and packed.
 */
#include "content_build.h"

#include "built_content.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "assets/crypt.h"
#include "atlas_build.h"
#include "platform/lua/lua_env.h"
#include "util/build_settings.h"
#include "platform/content/catalog.h"
#include "platform/content/digest.h"
#include "platform/content/pack_format.h"
#include "platform/engine/atomic_file.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

// Carries a message meant for the user up to BuildLuaPack or BuildContent. Both catch
// std::exception, so errors thrown by std::filesystem end up in the same error text.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Bytes = std::vector<std::uint8_t>;

// An asset between manifest and bundle: its catalog record and the exact bytes to be packed,
// already enciphered where the manifest asks for that. All of them stay in memory until their
// bundles are written.
struct PendingAsset {
    content::CatalogAsset info;
    Bytes data;
};

// An optional member that is absent comes back as an empty string, so callers treat absent and ""
// alike; a member of another type, null included, is an error even when optional.
std::string Str(const rapidjson::Value& v, const char* name, const std::string& where, bool required = true) {
    auto it = v.FindMember(name);
    if (it == v.MemberEnd()) {
        if (required) throw Fault(where + ": missing \"" + name + "\"");
        return {};
    }
    if (!it->value.IsString()) throw Fault(where + ": \"" + name + "\" is not a string");
    return it->value.GetString();
}

bool Flag(const rapidjson::Value& v, const char* name, bool fallback, const std::string& where) {
    auto it = v.FindMember(name);
    if (it == v.MemberEnd()) return fallback;
    if (!it->value.IsBool()) throw Fault(where + ": \"" + name + "\" is not a bool");
    return it->value.GetBool();
}

std::vector<std::string> List(const rapidjson::Value& v, const char* name, const std::string& where) {
    std::vector<std::string> out;
    auto it = v.FindMember(name);
    if (it == v.MemberEnd()) return out;
    if (!it->value.IsArray()) throw Fault(where + ": \"" + name + "\" is not an array");
    for (const auto& x : it->value.GetArray()) {
        if (!x.IsString()) throw Fault(where + ": \"" + name + "\" holds a non-string");
        out.emplace_back(x.GetString());
    }
    return out;
}

int Int(const rapidjson::Value& v, const char* name, int fallback, const std::string& where) {
    auto it = v.FindMember(name);
    if (it == v.MemberEnd()) return fallback;
    // IsInt refuses a fraction, 2.0 as well, and a number outside the 32-bit range.
    if (!it->value.IsInt()) throw Fault(where + ": \"" + name + "\" is not an integer");
    return it->value.GetInt();
}

// `count` numbers from an array (count 0: one plain number); left as they were when absent.
void Floats(const rapidjson::Value& v, const char* name, float* out, int count, const std::string& where) {
    auto it = v.FindMember(name);
    if (it == v.MemberEnd()) return;
    if (count == 0) {
        if (!it->value.IsNumber()) throw Fault(where + ": \"" + name + "\" is not a number");
        *out = static_cast<float>(it->value.GetDouble());
        return;
    }
    // The length must match exactly: a "border" of three numbers is refused rather than filled up
    // with a default.
    if (!it->value.IsArray() || static_cast<int>(it->value.Size()) != count) throw Fault(where + ": \"" + name + "\" must be " + std::to_string(count) + " numbers");
    for (int i = 0; i < count; ++i) {
        const auto& x = it->value[static_cast<rapidjson::SizeType>(i)];
        if (!x.IsNumber()) throw Fault(where + ": \"" + name + "\" must be " + std::to_string(count) + " numbers");
        out[i] = static_cast<float>(x.GetDouble());
    }
}

// Every key an object of the manifest may hold; a misspelt key is an error, never silently ignored.
void OnlyKeys(const rapidjson::Value& v, std::initializer_list<const char*> known, const std::string& where) {
    // The caller must have checked that v is an object, since GetObject requires one. Call this
    // once per kind of object, and add a new manifest key to its list as well as reading it, or
    // manifests using the key are refused.
    for (const auto& m : v.GetObject()) {
        const std::string key = m.name.GetString();
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
            std::string list;
            for (const char* k : known) list += std::string(list.empty() ? "" : ", ") + k;
            throw Fault(where + ": unknown key \"" + key + "\" (known: " + list + ")");
        }
    }
}

// A module that does not compile as Lua text would only fail on the device, at its require.
void CompileCheck(const Bytes& code, const std::string& file) {
    // The environment serves only to compile, so both sets of bindings are switched off. The
    // module is not run here, which means errors that show up only at run time pass this check.
    lua::EnvOptions options;
    options.engineBindings = false;
    options.registeredBindings = false;
    const lua::LuaEnv env(options);
    const lua::CompileResult result = env.Compile(code, "@" + file);
    if (!result.ok) throw Fault(file + " does not compile: " + result.error);
}

Bytes ReadBytes(const fs::path& path) {
    std::string bytes, error;
    // Any result but Ok is fatal here. When the reader gives no message, the file is reported as
    // missing.
    if (engine::ReadWholeFile(path, bytes, &error) != engine::ReadFileResult::Ok)
        throw Fault("cannot read " + path.string() + (error.empty() ? " (missing)" : ": " + error));
    return Bytes(bytes.begin(), bytes.end());
}

void Write(const fs::path& path, std::string_view bytes) {
    std::string error;
    if (!engine::WriteFileAtomic(path, bytes, &error)) throw Fault("cannot write " + path.string() + ": " + error);
}

// A path from the manifest, resolved below the content folder; refused when it leaves it.
fs::path Inside(const fs::path& root, const std::string& relative, const std::string& where) {
    const fs::path rel(relative);
    if (relative.empty() || rel.is_absolute()) throw Fault(where + ": \"" + relative + "\" must be a relative path");
    // The check works on the path text. With root /c, "a/../b" normalizes to /c/b, which is "b"
    // relative to root and passes; "../x" becomes /x, whose relative path starts with ".." and is
    // refused. root must already be absolute and normalized for the comparison to hold.
    const fs::path full = (root / rel).lexically_normal();
    const fs::path back = full.lexically_relative(root);
    if (back.empty() || *back.begin() == "..") throw Fault(where + ": \"" + relative + "\" leaves the content folder");
    return full;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 0x7f can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Goes by the end of the lowercased name, so "Hero.PNG" is a texture. The double extensions count
// in full: "Shop.prefab.json" is a template, while "Shop.json" falls through to text. An explicit
// "type" in the manifest bypasses this.
std::string TypeFor(const std::string& file) {
    const std::string f = Lower(file);
    for (const char* ext : {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".gif"})
        if (EndsWith(f, ext)) return "texture";
    for (const char* ext : {".wav", ".ogg", ".mp3"})
        if (EndsWith(f, ext)) return "audio";
    if (EndsWith(f, ".template.json") || EndsWith(f, ".prefab.json")) return "template";
    if (EndsWith(f, ".scene.json")) return "scene";
    if (EndsWith(f, ".ttf") || EndsWith(f, ".otf") || EndsWith(f, ".ttc")) return "font";
    if (EndsWith(f, ".mat")) return "material";
    return "text";
}

std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) throw Fault("folder not found: " + folder.string());
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.push_back(e.path());
    // Directory iteration has no defined order; sorting keeps the order of processing, and with it
    // which faulty file is reported first, the same between runs.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::string DefaultRemoteLoadPath() { return std::string(buildsettings::RemoteLoadPathPrefix()) + "/remoteLoadFolder"; }

// Reads and compiles each .lua file, gathers the modules in a sorted map, packs them and enciphers
// the result as a whole. The first module that fails ends the call. By then sources may already
// hold earlier modules, so use it only after true.
bool BuildLuaPack(const fs::path& folder, Bytes& out, int& modules, std::string& error, std::map<std::string, std::string>* sources) {
    try {
        std::map<std::string, Bytes> code;  // sorted by module name
        for (const auto& file : FilesBelow(folder)) {
            const std::string rel = file.lexically_relative(folder).generic_string();
            if (!EndsWith(rel, ".lua")) continue;
            // "ui/shop/Main.lua" loses its last 4 characters and becomes "ui.shop.Main", the form
            // a require uses. generic_string above gives '/' on every platform, so the replacement
            // need not know the native separator.
            std::string module = rel.substr(0, rel.size() - 4);
            std::replace(module.begin(), module.end(), '/', '.');
            code[module] = ReadBytes(file);
            CompileCheck(code[module], file.string());
            // Entries are added, not reset: BuildContent hands the same map to every code pack of
            // a build to collect their sources together.
            if (sources) (*sources)[module].assign(code[module].begin(), code[module].end());
        }
        std::vector<content::PackEntryInput> entries;
        for (const auto& [name, bytes] : code) entries.push_back({name, bytes});
        std::string why;
        if (!content::WritePack(entries, out, &why)) throw Fault("Lua pack of " + folder.string() + ": " + why);
        // Enciphering comes last and covers the finished pack, so a reader has to decipher the
        // bytes before parsing, as ReadLuaPackModules does.
        Crypt::CryptBytesParallelNow(out);
        modules = static_cast<int>(code.size());
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// Works in phases whose order matters: options, manifest, bundle declarations, assets of all three
// kinds, dependencies, then output. Bundles must be known before an asset can be assigned to one,
// and all addresses before dependencies can be tested. A fault during output can leave finished
// bundle files in outDir, but the catalog is written only after every bundle. On false the report
// may be partly filled.
bool BuildContent(const BuildOptions& options, BuildReport& report, std::string& error) {
    try {
        report = {};
        // Checked first because the version becomes part of the catalog's file names and URLs.
        if (!content::IsContentVersion(options.version)) throw Fault("version \"" + options.version + "\" is not three dot-separated numbers");
        if (!options.remoteLoadPath.empty() && !content::IsRemoteLoadPath(options.remoteLoadPath))
            throw Fault("remote load path \"" + options.remoteLoadPath + "\" is not an http(s) URL");
        // Absolute and normalized, as Inside needs for comparing paths by their text.
        const fs::path root = fs::absolute(options.contentDir).lexically_normal();
        if (!fs::is_directory(root)) throw Fault("content folder not found: " + options.contentDir.string());

        std::string manifestText;
        {
            const Bytes m = ReadBytes(options.manifest);
            manifestText.assign(m.begin(), m.end());
        }
        rapidjson::Document manifest;
        // The iterative parser keeps its state off the call stack, so a deeply nested manifest
        // cannot overflow it. The length is passed, so the text needs no terminating zero.
        manifest.Parse<rapidjson::kParseIterativeFlag>(manifestText.data(), manifestText.size());
        if (manifest.HasParseError())
            throw Fault("manifest is not JSON: " + std::string(rapidjson::GetParseError_En(manifest.GetParseError())) + " at offset " +
                        std::to_string(manifest.GetErrorOffset()));
        if (!manifest.IsObject()) throw Fault("manifest: not a JSON object");
        OnlyKeys(manifest, {"bundles", "assets", "luaPacks", "atlases"}, "manifest");

        // Bundles.
        std::map<std::string, bool> bundleRemote;
        // The map answers lookups by name; this list keeps the manifest's order, which the written
        // bundles, the catalog's bundle list and the report follow.
        std::vector<std::string> bundleOrder;
        auto bundles = manifest.FindMember("bundles");
        if (bundles == manifest.MemberEnd() || !bundles->value.IsArray()) throw Fault("manifest: \"bundles\" must be an array");
        for (const auto& b : bundles->value.GetArray()) {
            if (!b.IsObject()) throw Fault("manifest: a bundle is not an object");
            const std::string name = Str(b, "name", "bundle");
            const std::string where = "bundle " + name;
            OnlyKeys(b, {"name", "remote"}, where);
            // The name becomes part of a file name below bundles/, so a separator in it would move
            // the file to another folder.
            if (name.empty() || name.size() > content::MAX_BUNDLE_NAME_BYTES || name.find_first_of("/\\") != std::string::npos)
                throw Fault(where + ": a bundle name is 1 to 100 bytes without path separators");
            for (unsigned char c : name)
                if (c < 0x20 || c == 0x7f) throw Fault(where + ": control characters in the name");
            if (bundleRemote.count(name)) throw Fault(where + ": declared twice");
            const bool remote = Flag(b, "remote", true, where);
            if (remote && options.remoteLoadPath.empty()) throw Fault(where + ": remote bundles need a remote load path");
            bundleRemote[name] = remote;
            bundleOrder.push_back(name);
        }

        std::map<std::string, std::vector<PendingAsset>> byBundle;
        std::set<std::string> addresses;
        // The single gate into byBundle for files, code packs and atlases, which makes address
        // uniqueness hold across all three kinds. It also fills in defaults and counts the asset.
        // An asset's data must be final before it gets here, because the size check and later the
        // bundle hash apply to these bytes.
        auto addAsset = [&](PendingAsset a, const std::string& where) {
            if (a.info.address.empty()) throw Fault(where + ": empty address");
            if (!addresses.insert(a.info.address).second) throw Fault(where + ": address " + a.info.address + " appears twice");
            if (!bundleRemote.count(a.info.bundle)) throw Fault(where + ": bundle \"" + a.info.bundle + "\" is not declared");
            // Deriving the default from the address keeps the guid the same from build to build
            // while the content changes; renaming the address changes it.
            if (a.info.guid.empty()) a.info.guid = content::Md5Hex(a.info.address);
            if (!content::IsMd5Hex(a.info.guid)) throw Fault(where + ": guid must be 32 hex digits");
            a.info.guid = Lower(a.info.guid);
            // None of the three callers sets an entry name, so an asset is stored in its bundle
            // under its address.
            if (a.info.entry.empty()) a.info.entry = a.info.address;
            if (!content::PackNameFits(a.info.entry.size()) || !content::PackDataFits(a.data.size()))
                throw Fault(where + ": too large for a bundle entry");
            byBundle[a.info.bundle].push_back(std::move(a));
            ++report.assets;
        };

        if (auto assets = manifest.FindMember("assets"); assets != manifest.MemberEnd()) {
            if (!assets->value.IsArray()) throw Fault("manifest: \"assets\" must be an array");
            int index = 0;
            for (const auto& a : assets->value.GetArray()) {
                const std::string where = "asset " + std::to_string(index++);
                if (!a.IsObject()) throw Fault(where + ": not an object");
                // An asset has one of two forms. "guid" and "dependencies" belong to a single
                // asset, so the folder form refuses them, just as the file form refuses
                // "addressPrefix" and "extensions".
                if (a.HasMember("folder"))
                    OnlyKeys(a, {"folder", "addressPrefix", "extensions", "bundle", "labels", "type", "encrypt"}, where);
                else
                    OnlyKeys(a, {"address", "file", "guid", "bundle", "labels", "type", "encrypt", "dependencies"}, where);
                const std::string bundle = Str(a, "bundle", where);
                const auto labels = List(a, "labels", where);
                const bool encrypt = Flag(a, "encrypt", false, where);
                const std::string type = Str(a, "type", where, false);
                if (a.HasMember("folder")) {
                    const fs::path folder = Inside(root, Str(a, "folder", where), where);
                    const std::string prefix = Str(a, "addressPrefix", where, false);
                    const auto extensions = List(a, "extensions", where);
                    const int before = report.assets;
                    for (const auto& file : FilesBelow(folder)) {
                        const std::string rel = file.lexically_relative(folder).generic_string();
                        // An empty list lets every file through. Otherwise this is a suffix test
                        // without regard to case: ".json" accepts "en/Menu.JSON" and also
                        // "Menu.scene.json".
                        if (!extensions.empty() &&
                            std::none_of(extensions.begin(), extensions.end(), [&](const std::string& e) { return EndsWith(Lower(rel), Lower(e)); }))
                            continue;
                        PendingAsset p;
                        // Plain joining, with no slash added: "Assets/Text/" and "en/menu.json"
                        // give "Assets/Text/en/menu.json", so the prefix has to bring its own
                        // trailing slash.
                        p.info.address = prefix + rel;
                        p.info.type = type.empty() ? TypeFor(rel) : type;
                        p.info.bundle = bundle;
                        p.info.labels = labels;
                        p.data = ReadBytes(file);
                        // Enciphered before packing, so the bundle's hash and size describe the
                        // enciphered bytes.
                        if (encrypt) Crypt::CryptBytes(p.data);
                        addAsset(std::move(p), where + " (" + rel + ")");
                    }
                    if (report.assets == before) report.warnings.push_back(where + ": folder " + Str(a, "folder", where) + " gives no assets");
                } else {
                    const std::string file = Str(a, "file", where);
                    PendingAsset p;
                    p.info.address = Str(a, "address", where);
                    p.info.guid = Str(a, "guid", where, false);
                    p.info.type = type.empty() ? TypeFor(file) : type;
                    p.info.bundle = bundle;
                    p.info.labels = labels;
                    p.info.dependencies = List(a, "dependencies", where);
                    p.data = ReadBytes(Inside(root, file, where));
                    if (encrypt) Crypt::CryptBytes(p.data);
                    addAsset(std::move(p), where);
                }
            }
        }

        if (auto packs = manifest.FindMember("luaPacks"); packs != manifest.MemberEnd()) {
            if (!packs->value.IsArray()) throw Fault("manifest: \"luaPacks\" must be an array");
            int index = 0;
            for (const auto& l : packs->value.GetArray()) {
                const std::string where = "luaPack " + std::to_string(index++);
                if (!l.IsObject()) throw Fault(where + ": not an object");
                OnlyKeys(l, {"address", "folder", "bundle", "labels"}, where);
                PendingAsset p;
                p.info.address = Str(l, "address", where);
                p.info.type = "text";
                p.info.bundle = Str(l, "bundle", where);
                p.info.labels = List(l, "labels", where);
                const std::string folder = Str(l, "folder", where, false);
                // Without a folder p.data stays at 0 bytes, which ReadLuaPackModules accepts as a
                // pack with no modules. The asset is still added, so its address exists in the
                // catalog.
                if (!folder.empty()) {
                    int modules = 0;
                    std::string why;
                    if (!BuildLuaPack(Inside(root, folder, where), p.data, modules, why, &report.luaSources))
                        throw Fault(where + ": " + why);
                    report.luaModules += modules;
                    if (modules == 0) report.warnings.push_back(where + ": folder " + folder + " holds no .lua file; the pack is empty");
                }
                addAsset(std::move(p), where);
            }
        }

        if (auto atlases = manifest.FindMember("atlases"); atlases != manifest.MemberEnd()) {
            if (!atlases->value.IsArray()) throw Fault("manifest: \"atlases\" must be an array");
            int index = 0;
            for (const auto& a : atlases->value.GetArray()) {
                const std::string where = "atlas " + std::to_string(index++);
                if (!a.IsObject()) throw Fault(where + ": not an object");
                OnlyKeys(a, {"address", "folder", "tag", "bundle", "labels", "padding", "maxSize", "sprites", "guid"}, where);
                const std::string folder = Str(a, "folder", where);
                AtlasOptions atlas;
                atlas.tag = Str(a, "tag", where, false);
                // The folder's last component serves as the tag: "UI/Common" gives "Common".
                if (atlas.tag.empty()) atlas.tag = fs::path(folder).lexically_normal().filename().string();
                atlas.padding = Int(a, "padding", atlas.padding, where);
                atlas.maxSize = Int(a, "maxSize", atlas.maxSize, where);
                if (auto sprites = a.FindMember("sprites"); sprites != a.MemberEnd()) {
                    if (!sprites->value.IsObject()) throw Fault(where + ": \"sprites\" must be an object");
                    for (const auto& m : sprites->value.GetObject()) {
                        const std::string sw = where + " sprite " + m.name.GetString();
                        if (!m.value.IsObject()) throw Fault(sw + ": not an object");
                        OnlyKeys(m.value, {"border", "pivot", "pixelsPerUnit"}, sw);
                        AtlasSpriteSettings settings;
                        // Floats leaves its output alone when a key is absent, so these starting
                        // values are the defaults: no border, the pivot in the middle, and below
                        // 100 pixels per unit.
                        float b[4] = {0, 0, 0, 0}, pv[2] = {0.5f, 0.5f};
                        Floats(m.value, "border", b, 4, sw);
                        Floats(m.value, "pivot", pv, 2, sw);
                        settings.border = {b[0], b[1], b[2], b[3]};
                        settings.pivot = {pv[0], pv[1]};
                        float ppu = 100;
                        Floats(m.value, "pixelsPerUnit", &ppu, 0, sw);
                        // Tested after conversion to float, so a tiny positive number such as
                        // 1e-60, which rounds to 0, is refused too.
                        if (!(ppu > 0)) throw Fault(sw + ": \"pixelsPerUnit\" must be positive");
                        settings.pixelsPerUnit = ppu;
                        atlas.sprites[m.name.GetString()] = settings;
                    }
                }
                PendingAsset p;
                p.info.address = Str(a, "address", where);
                p.info.guid = Str(a, "guid", where, false);
                p.info.type = "spriteatlas";
                p.info.bundle = Str(a, "bundle", where);
                p.info.labels = List(a, "labels", where);
                AtlasReport built;
                std::string why;
                if (!BuildSpriteAtlas(Inside(root, folder, where), atlas, p.data, built, why)) throw Fault(where + ": " + why);
                addAsset(std::move(p), where);
            }
        }

        // Runs after all three sections are read, so an asset may depend on one listed later, or
        // on a code pack or atlas. Dependencies are addresses, and they may lie in other bundles.
        for (const auto& [bundle, list] : byBundle)
            for (const auto& a : list)
                for (const auto& d : a.info.dependencies)
                    if (!addresses.count(d)) throw Fault("asset " + a.info.address + ": dependency " + d + " is not in the manifest");

        content::Catalog catalog;
        catalog.version = options.version;
        const std::string stem = content::CatalogFileStem(options.version);
        // Without a remote load path both URLs stay empty. Otherwise they name the same two files
        // written at the end, built from the same stem.
        if (!options.remoteLoadPath.empty()) {
            catalog.remoteHashUrl = options.remoteLoadPath + "/" + stem + ".hash";
            catalog.remoteJsonUrl = options.remoteLoadPath + "/" + stem + ".json";
        }
        const fs::path out = fs::absolute(options.outDir);
        BuiltContent base;
        // Read before anything is written, so an unreadable base stops the build with outDir
        // untouched.
        if (!options.base.empty() && !ReadBuiltContent(options.base, base, error)) throw Fault("--base: " + error);
        for (const auto& name : bundleOrder) {
            // A declared bundle that no asset names gets an empty list here, so it is still
            // written and entered in the catalog, with a warning.
            auto& list = byBundle[name];
            // Addresses are unique, so this order is total: moving entries around in the manifest
            // changes neither the bundle's bytes nor its hash.
            std::sort(list.begin(), list.end(), [](const PendingAsset& a, const PendingAsset& b) { return a.info.address < b.info.address; });
            std::vector<content::PackEntryInput> entries;
            for (const auto& a : list) entries.push_back({a.info.entry, a.data});
            if (entries.empty()) report.warnings.push_back("bundle " + name + ": no asset goes into it; it is empty");
            for (const auto& a : list) report.addresses.push_back(a.info.address);
            Bytes bytes;
            std::string why;
            if (!content::WritePack(entries, bytes, &why)) throw Fault("bundle " + name + ": " + why);
            BuiltBundle built;
            built.name = name;
            // Taken over the finished pack. The same value goes into the file name, the catalog
            // and the comparison with the base, so changed content gets a new file name.
            built.hash = content::Md5Hex(bytes);
            built.size = static_cast<std::int64_t>(bytes.size());
            built.remote = bundleRemote[name];
            // Applies to bundles marked packaged in an update build. Say the base has "ui"
            // packaged with hash A: if this build also gives A and the same size, "ui" stays
            // packaged; if it gives B, it becomes remote. A base bundle that is itself remote
            // counts as lacking, because the app does not carry it.
            if (!options.base.empty() && !built.remote) {
                const content::CatalogBundle* packaged = base.catalog.FindBundle(name);
                if (!packaged || packaged->IsRemote())
                    throw Fault("bundle " + name + ": marked packaged, but the base " + options.base.string() +
                                " has no packaged bundle of that name, so the app lacks it; mark it remote");
                if (packaged->hash != built.hash || packaged->size != built.size) {
                    if (options.remoteLoadPath.empty())
                        throw Fault("bundle " + name + ": changed from the base, and without a remote load path it cannot be downloaded");
                    // Must be set before loadPath is chosen below, or the catalog would point the
                    // client at a packaged file with the old content.
                    built.remote = built.changedFromBase = true;
                }
            }
            built.entries = static_cast<int>(entries.size());
            built.file = "bundles/" + name + "_" + built.hash + ".bundle";
            Write(out / built.file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            content::CatalogBundle cb;
            cb.name = name;
            // A packaged bundle gets "bundles/ui_<hash>.bundle", a remote one the same tail behind
            // the remote load path. BundleFile depends on that tail to find either file in the
            // output folder.
            cb.loadPath = built.remote ? options.remoteLoadPath + "/" + built.file : built.file;
            cb.hash = built.hash;
            cb.size = built.size;
            catalog.bundles.push_back(cb);
            for (auto& a : list) catalog.assets.push_back(a.info);
            report.bundles.push_back(built);
        }
        // The assets were collected bundle by bundle; sorting again puts the whole catalog in
        // address order, whatever the order of the bundles.
        std::sort(catalog.assets.begin(), catalog.assets.end(),
                  [](const content::CatalogAsset& a, const content::CatalogAsset& b) { return a.address < b.address; });

        const std::string json = content::SerializeCatalog(catalog);
        content::Catalog check;
        std::string why;
        // Reads the text back with the parser that ReadBuiltContent uses, so a catalog this parser
        // rejects fails the build before it replaces one in outDir.
        if (!content::ParseCatalog(json, check, &why)) throw Fault("the catalog does not check out: " + why);
        report.catalogHash = content::Md5Hex(json);
        report.catalogPath = out / (stem + ".json");
        Write(report.catalogPath, json);
        // Holds the MD5 of the exact JSON text just written. Coming last, a new hash appears only
        // once its catalog is in place; swapping the two writes could announce a catalog that is
        // not there yet.
        Write(out / (stem + ".hash"), report.catalogHash);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

}  // namespace pack
