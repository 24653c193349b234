/*
 * Writes a small, complete content folder from texts held in this source. The constants depend on
 * each other: the manifest names the folders that WriteStarter fills, and the entry module
 * requires the configuration module and reads a key of the text table. A file renamed in one place
 * must be renamed in the others. The data lists are not constants but are generated from
 * DataResource::LIST_NAMES.
 */
#include "starter.h"

#include <system_error>

#include "assets/data_resource.h"
#include "platform/engine/atomic_file.h"

namespace pack {
namespace {

// Awake checks for an update only while hotfixRestartCount is 0, so a restart onto new code
// doesn't ask again and loop. Until the answer arrives, waitingForUpdate stops the clock in
// LuaUpdate, so the timed exit can't cut the check short. IsNewer compares numbers, not text, and
// fills missing parts with 0: "1.10.0" is newer than "1.9.0", while "1.0" and "1.0.0" are equal.
// The raw string starts right after its opening bracket, so the file has no blank first line, and
// a bracket followed by a double quote inside the script would end it early.
constexpr const char* kMain = R"(-- The entry module: the host runs it at every start of the scripts (the first boot and every
-- restart) and calls its global functions. See docs/entry-module.md.
local Main = {}

local json = require("rapidjson")
local config = require("GameConfig")

-- The version of this code. Raise it in every update you publish: the update check compares it
-- with the "codeVersion" the server answers.
local CODE_VERSION = "1.0.0"

local elapsed = 0
local waitingForUpdate = false
local exiting = false

-- "a.b.c" is newer than "x.y.z"?
local function IsNewer(a, b)
  local pa, pb = {}, {}
  for n in string.gmatch(a, "%d+") do pa[#pa + 1] = tonumber(n) end
  for n in string.gmatch(b, "%d+") do pb[#pb + 1] = tonumber(n) end
  for i = 1, math.max(#pa, #pb) do
    local x, y = pa[i] or 0, pb[i] or 0
    if x ~= y then return x > y end
  end
  return false
end

-- Asks the update check whether newer code exists; if so, the hot-update restart downloads it and
-- starts these scripts again on the new code.
local function CheckForUpdate()
  local net = NetLib.NetLibManager.Instance
  local request = net:CreateGeneralHttpRequest(net:GetCheckHotfixUrl(), "GET", 5000, 2)
  waitingForUpdate = true
  request:SetCallback(function()
    waitingForUpdate = false
    local answer = request.Status == 200 and json.decode(request:GetResponseString()) or nil
    local latest = answer and answer.update and answer.codeVersion or nil
    if latest and IsNewer(latest, CODE_VERSION) then
      print("[Game] updating to code " .. latest)
      ApplicationManager.Instance:CheckRemoteHotfixRestart()
    end
  end)
  request:Send()
end

-- Called once the scripts are loaded.
function Awake()
  ProjectConfig.CLIENT_CODE_VERSION = CODE_VERSION
  print("[Game] " .. GameTextModel.Instance:GetText("game_title") .. ": code " .. CODE_VERSION)
  if ApplicationManager.Instance.hotfixRestartCount == 0 then CheckForUpdate() end
end

-- Every frame, with the frame time in seconds.
function LuaUpdate(deltaTime)
  if waitingForUpdate or exiting then return end
  elapsed = elapsed + deltaTime
  if config.exitAfterSeconds > 0 and elapsed >= config.exitAfterSeconds then
    exiting = true
    print("[Game] exit")
    ApplicationManager.Exit()
  end
end

-- Every late frame.
function LuaLateUpdate() end
-- Before a restart or the exit tears the scripts down.
function LuaDestroy() end
-- The device is low on memory.
function OnLowMemory() collectgarbage() end
function LuaOnApplicationFocus(hasFocus) end
function LuaOnApplicationPause(paused) end
-- A script component (an object template's "LuaComponent") asks for its table by type name: here
-- the module of that name, whose New(sceneObject) makes the table of one component.
function CreateLuaComponentByName(sceneObject, typeName)
  local ok, class = pcall(require, typeName)
  if ok and type(class) == "table" and class.New then return class.New(sceneObject) end
  return nil
end

return Main
)";

// Main loads this with require("GameConfig") and compares exitAfterSeconds with 0, so the field
// must stay a number. With 2 and frames of 0.5 seconds, the exit comes on the fourth counted
// frame.
constexpr const char* kGameConfig = R"(-- The game's configuration module (packed into LuaConfig.bytes).
return {
  -- Seconds of game time after which the starter calls ApplicationManager.Exit (0: never).
  exitAfterSeconds = 2,
}
)";

// textShortName equals the name, without extension, of the text table that WriteStarter creates;
// keep the two in step.
constexpr const char* kLocalizationConfig = R"({"m_config": [
  {"language": "EN_US", "abbreviation": "en", "textShortName": "GameText_en", "fontAsset": "NotoSans"}
]}
)";

// Awake looks up game_title for its first log line.
constexpr const char* kGameText = R"({"game_title": "My game"}
)";

// The folder and file values are relative to the content folder and must match the names in
// WriteStarter. Each bundle value repeats a name declared under "bundles". The LuaUpdate pack
// names no folder, so no source is written for it.
constexpr const char* kManifest = R"({
  "bundles": [
    {"name": "data", "remote": false},
    {"name": "lua", "remote": false}
  ],
  "assets": [
    {"folder": "DataConfig", "addressPrefix": "Assets/DataConfig/", "bundle": "data", "labels": ["Default"],
     "extensions": [".asset"], "type": "text"},
    {"address": "Assets/Localization/LocalizationConfig.json", "file": "Localization/LocalizationConfig.json",
     "bundle": "data", "labels": ["Default"], "type": "text"},
    {"folder": "Text/GameText", "addressPrefix": "Assets/Text/GameText/", "bundle": "data", "labels": ["Default"],
     "extensions": [".json"], "type": "text"}
  ],
  "luaPacks": [
    {"address": "Assets/Scripts/Lua/Lua.bytes", "folder": "Lua", "bundle": "lua", "labels": ["Lua"]},
    {"address": "Assets/Scripts/Lua/LuaConfig.bytes", "folder": "LuaConfig", "bundle": "lua", "labels": ["Lua"]},
    {"address": "Assets/Scripts/Lua/LuaUpdate.bytes", "bundle": "lua", "labels": ["Lua"]}
  ]
}
)";

}  // namespace

bool WriteStarter(const std::filesystem::path& folder, StarterReport& report, std::string& error) {
    std::error_code ec;
    // These overloads report through ec and don't throw. A plain file is refused before is_empty
    // is asked, and a folder that can't be read is refused too, because is_empty returns false on
    // an error. A missing folder passes and is created below.
    if (std::filesystem::exists(folder, ec) &&
        (!std::filesystem::is_directory(folder, ec) || !std::filesystem::is_empty(folder, ec))) {
        error = folder.string() + " already exists and is not an empty folder";
        return false;
    }
    std::vector<std::pair<std::string, std::string>> files = {
        {"manifest.json", kManifest},
        {"Lua/Main.lua", kMain},
        {"LuaConfig/GameConfig.lua", kGameConfig},
        {"Localization/LocalizationConfig.json", kLocalizationConfig},
        {"Text/GameText/GameText_en.json", kGameText},
    };
    // Follows LIST_NAMES, so a name added there gets its file without a change here. Each file
    // holds an empty list and lands in the folder that the manifest collects by the .asset
    // extension.
    for (const char* list : DataResource::LIST_NAMES)
        files.emplace_back(std::string("DataConfig/") + list + ".asset", "{\"resConfigList\":[]}\n");
    for (const auto& [name, text] : files) {
        const std::filesystem::path path = folder / name;
        // Creating a folder that already exists is no error, so ec is tested and not the return
        // value. The first file's parent is the starter folder itself.
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec || !engine::WriteFileAtomic(path, text, &error)) {
            // When ec is set, the write was never tried and the reason comes from ec; otherwise it
            // comes from what the write left in error.
            error = "cannot write " + path.string() + (ec ? ": " + ec.message() : error.empty() ? "" : ": " + error);
            return false;
        }
        // Added only after a successful write, so on failure the report names what is already on
        // disk. Nothing is rolled back, and a second run refuses the folder until it is emptied.
        report.files.push_back(name);
    }
    return true;
}

}  // namespace pack
