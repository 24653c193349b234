// LuaLoader: assembles the game's packed Lua code at start-up.
//
// Three enciphered file packs arrive as text assets of the asset package: the main code, the
// configuration tables and a patch pack from the hot update (which may be empty, 0 bytes).
// PrepareLuaFiles loads the main and configuration packs at the same time, deciphers each (spread
// over the worker pool while this step waits) and unpacks it into one map from module name to
// code, then applies the patch pack; a later pack's entry replaces an earlier one of the same
// name (configuration over main, patch over both). The map goes to LuaManager::Initialize.
//
// Failures fault the task (std::runtime_error naming the asset): an asset that cannot be loaded,
// a pack that cannot be unpacked. The start-up code treats a fault, like an empty map, as a failed
// code load. Main thread (the tasks resume in the frame loop's task phase).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lua/lua_manager.h"
#include "platform/engine/task.h"

class LuaLoader {
public:
    static constexpr const char* LUA_PACK = "Assets/Scripts/Lua/Lua.bytes";
    static constexpr const char* LUA_CONFIG_PACK = "Assets/Scripts/Lua/LuaConfig.bytes";
    static constexpr const char* LUA_UPDATE_PACK = "Assets/Scripts/Lua/LuaUpdate.bytes";

    // The code map of all three packs; logs " load Lua Files <count>".
    static engine::Task<LuaManager::CodeMap> PrepareLuaFiles();
    // The main and configuration packs.
    static engine::Task<LuaManager::CodeMap> LoadLuaFilesAsync();
    // Applies the patch pack (nothing when it is empty) and returns the map.
    static engine::Task<LuaManager::CodeMap> UpdateLuaFiles(LuaManager::CodeMap map);
    // The bytes of the text asset at `path` (a copy; the asset is released).
    static engine::Task<std::vector<std::uint8_t>> LoadLuaBytes(std::string path);

    // Deciphers `pack` in place (worker pool) and unpacks it into `map`; throws naming `path`
    // when the pack is damaged (the map is unchanged then).
    static void DecipherAndUnpack(std::vector<std::uint8_t>& pack, LuaManager::CodeMap& map, const std::string& path);
};
