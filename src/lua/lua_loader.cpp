/*
 * Loads enciphered packs as assets, deciphers them and merges their modules into one map.
 * PrepareLuaFiles drives the sequence, and the merge order decides which pack wins for a repeated
 * name.
 */
#include "lua/lua_loader.h"

#include <stdexcept>
#include <utility>

#include "assets/addressable_loader.h"
#include "assets/crypt.h"
#include "assets/file_pack.h"
#include "platform/content/assets.h"
#include "platform/engine/log.h"

// `path` is taken by value because the coroutine still needs it after the wait, when a caller's
// temporary would be gone.
engine::Task<std::vector<std::uint8_t>> LuaLoader::LoadLuaBytes(std::string path) {
    std::shared_ptr<content::TextAsset> asset = co_await AddressableLoader::LoadAssetAsync<content::TextAsset>(path);
    if (!asset) throw std::runtime_error("[LuaLoader]cannot load the code pack " + path);
    // Copied out before the release, so the result does not depend on the asset staying loaded.
    std::vector<std::uint8_t> bytes = asset->bytes();
    AddressableLoader::Release(asset.get());
    co_return bytes;
}

// Overwrites `pack` with the deciphered bytes, so a buffer must be passed only once. Unpacking
// goes to a separate map first, and `map` changes only after that succeeds.
void LuaLoader::DecipherAndUnpack(std::vector<std::uint8_t>& pack, LuaManager::CodeMap& map, const std::string& path) {
    Crypt::CryptBytesParallelNow(pack);
    FilePack::FileMap entries;
    std::string error;
    if (!FilePack::Unpack(pack, entries, &error)) throw std::runtime_error("[LuaLoader]the code pack " + path + " is damaged: " + error);
    for (auto& [name, code] : entries) map.insert_or_assign(name, std::move(code));
}

engine::Task<LuaManager::CodeMap> LuaLoader::LoadLuaFilesAsync() {
    LuaManager::CodeMap map;
    // Both loads are asked for now (a task runs up to its first wait when it is created).
    engine::Task<std::vector<std::uint8_t>> mainLoad = LoadLuaBytes(LUA_PACK);
    engine::Task<std::vector<std::uint8_t>> configLoad = LoadLuaBytes(LUA_CONFIG_PACK);
    {
        // The main pack is merged first whichever load finishes first, and the inner scope frees
        // its buffer before the next wait.
        std::vector<std::uint8_t> pack = co_await mainLoad;
        DecipherAndUnpack(pack, map, LUA_PACK);
    }
    {
        std::vector<std::uint8_t> pack = co_await configLoad;
        DecipherAndUnpack(pack, map, LUA_CONFIG_PACK);
    }
    co_return map;
}

engine::Task<LuaManager::CodeMap> LuaLoader::UpdateLuaFiles(LuaManager::CodeMap map) {
    // The patch asset itself must load, or the task faults; only its content may be empty.
    std::vector<std::uint8_t> pack = co_await LoadLuaBytes(LUA_UPDATE_PACK);
    if (!pack.empty()) DecipherAndUnpack(pack, map, LUA_UPDATE_PACK);
    co_return map;
}

engine::Task<LuaManager::CodeMap> LuaLoader::PrepareLuaFiles() {
    LuaManager::CodeMap map = co_await LoadLuaFilesAsync();
    map = co_await UpdateLuaFiles(std::move(map));
    // Counts distinct names: 100 main and 20 configuration modules with no shared names, plus a
    // patch replacing 3 and adding 1, give 121.
    engine::Log::Info(" load Lua Files " + std::to_string(map.size()));
    co_return map;
}
