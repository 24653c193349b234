/*
 * Supplies the boot benchmark with content that needs no network: two Lua entry modules and the
 * code that builds the demo around either of them. A caller makes a ScratchDir, passes its path to
 * BuildDemoVariant with one of the scripts, and hands the resulting folder or catalog to the
 * client. The built content lives inside the scratch folder, so the ScratchDir must outlive every
 * use of it.
 */
#include "bench_content.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "content_build.h"

namespace bootbench {

// Must stay the same text as the print in the script below, since the benchmark looks for this
// line in the client's output.
const char* const AWAKE_MARKER = "[BootBench] Awake";

const char* const AWAKE_AND_EXIT_MAIN = R"(-- Boot benchmark: report Awake, then leave.
local Main = {}
function Awake()
  print("[BootBench] Awake")
  ApplicationManager.Exit()
end
function LuaUpdate(deltaTime) end
function LuaLateUpdate() end
function LuaDestroy() end
function OnLowMemory() end
function LuaOnApplicationFocus(hasFocus) end
function LuaOnApplicationPause(paused) end
function CreateLuaComponentByName(sceneObject, typeName) return nil end
return Main
)";

const char* const IDLE_MAIN = R"(-- Boot benchmark: the demo's entry module, idling after it entered the game.
local Main = {}
local elapsed = 0
local entered = false
function Awake()
  DemoVersion = "v1"
  print("[Demo] Main.Awake on content v1")
  local config = require("DemoConfig")
  print("[Demo] " .. config.greeting)
  CSBIManager.Instance:SendBIInfo("demo", "awake", "main", "v1")
end
function LuaUpdate(deltaTime)
  elapsed = elapsed + deltaTime
  if not entered and elapsed >= 0.5 then
    entered = true
    ApplicationManager.Instance:EnterGame()
    CSBIManager.Instance:SendBIInfoImmediately("demo", "enter_game", "main", string.format("%.2f", elapsed))
    print("[Demo] EnterGame")
  end
end
function LuaLateUpdate() end
function LuaDestroy() end
function OnLowMemory() end
function LuaOnApplicationFocus(hasFocus) end
function LuaOnApplicationPause(paused) end
function CreateLuaComponentByName(sceneObject, typeName) return nil end
return Main
)";

ScratchDir::ScratchDir(const std::string& prefix) {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string,
    // and afterwards it holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    m_path = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error_code, remove_all reports a failed delete here instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

bool BuildDemoVariant(const std::filesystem::path& work, const std::string& name, const std::string& mainLua,
                      BuiltContent& out, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(HARBEL_SOURCE_DIR) / "demo" / "v1";
    const fs::path copy = work / ("src-" + name);
    std::error_code ec;
    // Working on a copy leaves the demo in the source tree untouched. Existing files are not
    // overwritten but reported as an error, so each name can be used once per work folder.
    fs::copy(source, copy, fs::copy_options::recursive, ec);
    if (ec) {
        error = "cannot copy " + source.string() + ": " + ec.message();
        return false;
    }
    {
        // The block closes the stream before BuildContent reads the module.
        std::ofstream main(copy / "Lua" / "Main.lua", std::ios::binary | std::ios::trunc);
        main << mainLua;
        if (!main) {
            error = "cannot write " + (copy / "Lua" / "Main.lua").string();
            return false;
        }
    }
    pack::BuildOptions build;
    build.contentDir = copy;
    build.manifest = copy / "manifest.json";
    build.outDir = work / name;
    build.version = "1.0.0";
    build.remoteLoadPath.clear();  // packaged only: nothing is fetched
    pack::BuildReport report;
    if (!pack::BuildContent(build, report, error)) return false;
    // `out` is filled only after a successful build, so on failure it keeps its earlier value.
    out.folder = build.outDir;
    out.catalog = report.catalogPath;
    return true;
}

}  // namespace bootbench
