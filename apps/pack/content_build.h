// The content build: from a content folder and a manifest, write one content version (bundles,
// catalog, catalog hash) in the formats of src/platform/content/FORMATS.md, and the enciphered Lua
// code packs.
//
// Manifest (JSON):
//   {
//     "bundles": [{"name": "default", "remote": true}, {"name": "builtin", "remote": false}],
//     "assets": [
//       {"address": "Assets/Data/Hero.bytes", "file": "Data/Hero.json", "bundle": "default",
//        "labels": ["Default"], "type": "text", "encrypt": true, "dependencies": [], "guid": "..."},
//       {"folder": "Text", "addressPrefix": "Assets/Text/", "bundle": "default",
//        "labels": ["Default"], "extensions": [".json"]}
//     ],
//     "luaPacks": [
//       {"address": "Assets/Scripts/Lua/Lua.bytes", "folder": "Lua", "bundle": "lua", "labels": ["Lua"]},
//       {"address": "Assets/Scripts/Lua/LuaUpdate.bytes", "bundle": "lua", "labels": ["Lua"]}
//     ],
//     "atlases": [
//       {"address": "Assets/UI/Common.spriteatlas", "folder": "UI/Common", "tag": "Common", "bundle": "default",
//        "labels": ["Default"], "sprites": {"button": {"border": [8, 8, 8, 8]}}}
//     ]
//   }
// - Atlases pack every image below their folder into one "spriteatlas" asset (atlas_build.h).
// - Unknown keys anywhere are errors (a misspelt key would otherwise drop content silently).
// - "file" / "folder" are relative to the content folder and must stay inside it.
// - "type" defaults from the extension: images "texture", .wav/.ogg/.mp3 "audio",
//   *.template.json "template", *.scene.json "scene", anything else "text".
// - "encrypt" enciphers the file with the file key (game data files under Assets/Data/).
// - A Lua pack holds every *.lua file below "folder" as module name (path without ".lua", '/'
//   replaced by '.') to code, sorted by name, packed and enciphered; without "folder" (or with an
//   empty one) the pack is empty (0 bytes), as the patch pack usually is. Every module must
//   compile as Lua text. Empty bundles, asset folders and pack folders are warned about.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pack {

struct BuildOptions {
    std::filesystem::path contentDir;
    std::filesystem::path manifest;
    std::filesystem::path outDir;
    std::string version;          // three dot-separated numbers
    // Remote load path of this content: the placeholder prefix + "/remoteLoadFolder" by default;
    // empty: no remote catalog (remote bundles still need it, so the build then refuses them).
    std::string remoteLoadPath;
    // An update build (--base DIR): the content version packaged with the app. A bundle the
    // manifest marks packaged stays packaged when its bytes equal the base's packaged bundle of
    // that name, becomes remote when they differ, and is refused when the base has no packaged
    // bundle of that name (the app would lack it). Remote bundles stay remote.
    std::filesystem::path base;
};

struct BuiltBundle {
    std::string name;
    std::string file;      // below outDir
    std::string hash;
    std::int64_t size = 0;
    bool remote = false;
    int entries = 0;
    bool changedFromBase = false;  // an update build made this packaged bundle remote
};

struct BuildReport {
    std::filesystem::path catalogPath;
    std::string catalogHash;
    std::vector<BuiltBundle> bundles;
    int assets = 0;
    int luaModules = 0;
    std::vector<std::string> warnings;             // empty bundles, folders and packs
    std::vector<std::string> addresses;            // every asset address built
    std::map<std::string, std::string> luaSources; // module name -> source text, of every pack
};

// The default remote load path (the build's placeholder prefix + "/remoteLoadFolder").
std::string DefaultRemoteLoadPath();

// Builds the content. False with `error` set on any fault (nothing is left half-written: every
// file is written crash-safely, the catalog and then its hash last).
bool BuildContent(const BuildOptions& options, BuildReport& report, std::string& error);

// Packs and enciphers the Lua files below `folder` (see above); false with `error` set, also when
// a module does not compile as Lua text. `sources`, when given, receives each module's text.
bool BuildLuaPack(const std::filesystem::path& folder, std::vector<std::uint8_t>& out, int& modules, std::string& error,
                  std::map<std::string, std::string>* sources = nullptr);

}  // namespace pack
