/*
 * Gives Lua loading tests clean global state and the means to build, load and run real Lua
 * content. InitContent turns module maps and extra assets into a source tree and a JSON manifest,
 * hands both to the content builder, then initialises Addressables on the resulting catalog.
 * StartHost and ErrorOf work on a live host, while PutCdnCode places enciphered code on disk.
 * Asynchronous work is waited for through RunUntil, which runs frames meanwhile. Static state is
 * reset on both sides of a test because it outlives the fixture object.
 */
#include "lua_loading_fixture.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <thread>

#include "assets/addressable_loader.h"
#include "assets/cdn_writer.h"
#include "assets/crypt.h"
#include "content_build.h"
#include "platform/content/addressables.h"
#include "platform/content/assets.h"
#include "platform/engine/input.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/web_request.h"
#include "storage/path_helper.h"
#include "util/singleton_registry.h"

namespace luaload {

namespace fs = std::filesystem;

// The name is recorded in `created` before `classes` is searched, so a request for an unknown
// class shows up there even though it returns nil. An instance holds just its own gameObject and
// reads the rest from its class through __index.
const char* MAIN = R"lua(
trace = {}
function note(s) trace[#trace + 1] = s end
classes = {}
created = {}
function Awake() end
function LuaUpdate(dt) end
function LuaLateUpdate() end
function LuaDestroy() note('LuaDestroy') end
function OnLowMemory() end
function LuaOnApplicationFocus(f) end
function LuaOnApplicationPause(p) end
function CreateLuaComponentByName(go, name)
  created[#created + 1] = name
  local cls = classes[name]
  if not cls then return nil end
  local t = setmetatable({gameObject = go}, {__index = cls})
  if onCreate then onCreate(go, name, t) end
  return t
end
function HostCallLuaMethod(script, fn, argv) end
)lua";

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The persistent path is set before the preference store is reset, so the store starts over with
// the temporary folder already in place. The nullopt calls drop overrides a previous test may have
// set.
void LuaLoadingTest::SetUp() {
    EngineTest::SetUp();
    engine::Paths::SetPersistentDataPath(Persistent());
    engine::PreferenceStore::ResetSharedForTests();
    content::Addressables::ResetForTests();
    content::AssetDecoding::ResetForTests();
    AddressableLoader::ResetForTests();
    CDNWriter::ResetForTests();
    engine::Input::ResetForTests();
    LuaManager::SetTestModeForTests(std::nullopt);
    LuaManager::SetDeveloperPortForTests(std::nullopt);
}

void LuaLoadingTest::TearDown() {
    // The engine goes before the static resets below, so its scene objects are torn down while
    // content, input and singleton state still exist.
    engine_.reset();
    content::Addressables::ResetForTests();
    content::AssetDecoding::ResetForTests();
    AddressableLoader::ResetForTests();
    engine::Input::ResetForTests();
    LuaManager::SetTestModeForTests(std::nullopt);
    LuaManager::SetDeveloperPortForTests(std::nullopt);
    SingletonRegistry::ResetAllForTests();
    EngineTest::TearDown();
    engine::PreferenceStore::ResetSharedForTests();  // onto the temporary folder, before it goes
    engine::Paths::ResetForTests();
}

namespace {

void WriteModules(const fs::path& folder, const Modules& modules) {
    fs::create_directories(folder);
    for (const auto& [name, source] : modules) {
        std::string rel = name;
        // Dots separate folders in a module name: "game.hero" becomes game/hero and is written as
        // game/hero.lua.
        for (char& c : rel)
            if (c == '.') c = '/';
        testsupport::WriteFile(folder / (rel + ".lua"), source);
    }
}

}  // namespace

bool LuaLoadingTest::InitContent(const LuaContent& c) {
    // The counter gives each call its own tree, content0 then content1, so a second build in one
    // test shares no source files, output or caches with the first.
    const fs::path work = dir.path() / ("content" + std::to_string(contentBuilds++));
    const fs::path source = work / "source";
    WriteModules(source / "Lua", c.main);
    WriteModules(source / "LuaConfig", c.config);
    if (!c.patch.empty()) WriteModules(source / "LuaUpdate", c.patch);

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    // A null folder leaves the "folder" key out of the entry, which is how an empty patch pack is
    // described.
    const auto pack = [&](const char* address, const char* folder) {
        w.StartObject();
        w.Key("address");
        w.String(address);
        if (folder) {
            w.Key("folder");
            w.String(folder);
        }
        w.Key("bundle");
        w.String("lua");
        w.Key("labels");
        w.StartArray();
        w.String("Lua");
        w.EndArray();
        w.EndObject();
    };
    const auto asset = [&](const std::string& address, const std::string& file, bool encrypt) {
        w.StartObject();
        w.Key("address");
        w.String(address.c_str());
        w.Key("file");
        w.String(file.c_str());
        w.Key("bundle");
        w.String("data");
        w.Key("labels");
        w.StartArray();
        w.String("Default");
        w.EndArray();
        w.Key("type");
        w.String("text");
        w.Key("encrypt");
        w.Bool(encrypt);
        w.EndObject();
    };
    w.StartObject();
    w.Key("bundles");
    w.StartArray();
    for (const char* name : {"lua", "data"}) {
        w.StartObject();
        w.Key("name");
        w.String(name);
        w.Key("remote");
        w.Bool(false);
        w.EndObject();
    }
    w.EndArray();
    w.Key("assets");
    w.StartArray();
    int n = 0;
    for (const ExtraAsset& a : c.assets) {
        const std::string file = "files/" + std::to_string(n++) + ".bin";
        testsupport::WriteFile(source / file, a.data);
        asset(a.address, file, a.encrypt);
    }
    // Raw config takes over the LuaConfig.bytes address as an ordinary asset, and the matching
    // pack entry is skipped further down so the two do not both claim it.
    if (!c.rawConfig.empty()) {
        testsupport::WriteFile(source / "files/raw_config.bin", c.rawConfig);
        asset("Assets/Scripts/Lua/LuaConfig.bytes", "files/raw_config.bin", false);
    }
    w.EndArray();
    w.Key("luaPacks");
    w.StartArray();
    pack("Assets/Scripts/Lua/Lua.bytes", "Lua");
    if (c.rawConfig.empty()) pack("Assets/Scripts/Lua/LuaConfig.bytes", "LuaConfig");
    if (c.withPatch) pack("Assets/Scripts/Lua/LuaUpdate.bytes", c.patch.empty() ? nullptr : "LuaUpdate");
    w.EndArray();
    w.EndObject();
    testsupport::WriteFile(source / "manifest.json", buffer.GetString());

    pack::BuildOptions options;
    options.contentDir = source;
    options.manifest = source / "manifest.json";
    options.outDir = work / "out";
    options.version = "1.45.1";
    options.remoteLoadPath = pack::DefaultRemoteLoadPath();
    pack::BuildReport report;
    std::string error;
    if (!pack::BuildContent(options, report, error)) {
        ADD_FAILURE() << "content build failed: " << error;
        return false;
    }
    content::Addressables::ResetForTests();
    content::Settings settings;
    settings.packagedCatalog = report.catalogPath;
    settings.catalogCacheFolder = work / "catalogs";
    settings.bundleCacheFolder = work / "bundles";
    auto init = content::Addressables::InitializeAsync(settings);
    // An invalid handle also ends the wait, so it does not run to the 30-second limit.
    const bool done = RunUntil([&] { return init.IsDone() || !init.IsValid(); });
    const bool ok = done && init.Status() == content::OperationStatus::Succeeded;
    init.Release();
    EXPECT_TRUE(ok) << "the asset package did not initialise";
    return ok;
}

// The clock is checked before the predicate, so a zero or negative limit returns false without
// calling it. The predicate is tested on both sides of the frame: before, to spend no frame on a
// condition that already holds, and after, to skip the idle wait when the frame completed the
// work.
bool LuaLoadingTest::RunUntil(const std::function<bool()>& pred, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        Frames(1);
        if (pred()) return true;
        engine::WebRequests::WaitForActivity(2);
        std::this_thread::yield();
    }
    return false;
}

LuaManager* LuaLoadingTest::MakeHost() { return engine::SceneObject::Create("LuaManager")->AddComponent<LuaManager>(); }

LuaManager* LuaLoadingTest::StartHost(const std::string& main, LuaManager::CodeMap modules) {
    LuaManager* host = MakeHost();
    // Assigned last, so `main` wins over a "Main" entry passed in `modules`.
    modules["Main"] = Bytes(main);
    host->Initialize(std::move(modules));
    return host;
}

// The chunk returns a string on both paths, so front() has a value to read. A `return` inside
// `code` leaves just the inner function. A syntax error in `code` breaks the whole chunk before
// pcall runs, so it surfaces from DoString and not as the returned text.
std::string LuaLoadingTest::ErrorOf(LuaManager* host, const std::string& code) {
    auto results = host->luaEnv()->DoString("local ok, e = pcall(function() " + code +
                                            " end) if ok then return '' end return tostring(e)");
    return results.front().As<std::string>();
}

std::string LuaLoadingTest::PutCdnCode(const std::string& path, const std::string& source) {
    std::string bytes = source;
    Crypt::CryptBytes(bytes);
    const std::string full = PathHelper::GetCdnPath() + path + ".lua.bytes";
    testsupport::WriteFile(full, bytes);
    return full;
}

// Script faults are logged as Exception and the host's error messages as Error, so both are
// summed; warnings do not count.
int LuaLoadingTest::ErrorsLogged() const {
    return static_cast<int>(Logged(engine::LogType::Error).size() + Logged(engine::LogType::Exception).size());
}

}  // namespace luaload
