// harbel-pack --init DIR: the smallest content folder that boots, as a game team's starting point.
//
// It holds the entry module Lua/Main.lua (every global function the host calls, an update check
// that hands over to the hot-update restart), a configuration module (LuaConfig/GameConfig.lua),
// the three code packs, the localization configuration with an English text table, the game data
// lists, and manifest.json. `harbel-pack --check` passes on it unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pack {

struct StarterReport {
    std::vector<std::string> files;  // written, relative to the folder
};

// Writes the starter into `folder` (created when missing). Refuses a folder that already holds
// anything, so nobody's work is overwritten; false with `error` set.
bool WriteStarter(const std::filesystem::path& folder, StarterReport& report, std::string& error);

}  // namespace pack
