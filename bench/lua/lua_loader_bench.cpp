// Code loading costs.
//
// 1. PrepareLuaFiles end to end on an 8 MB pack set (main 6 MB, configuration 1.5 MB, patch
//    0.5 MB) built by the content build and loaded through the asset package: load, decipher on
//    the worker pool, unpack, merge.
// 2. Deciphering 8 MB: the serial cipher, the cipher on the shared worker pool, and the same work
//    units on private pools of 1, 2, 4 and 8 workers (how it scales with the pool).
// 3. 2,000 requires through the host's module loader: packed code, and CDN code files (each read
//    from the cache folder and deciphered).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "assets/crypt.h"
#include "content_build.h"
#include "lua/lua_loader.h"
#include "lua/lua_manager.h"
#include "platform/content/addressables.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/task.h"
#include "platform/engine/worker_pool.h"
#include "platform/lua/lua_env.h"

#include <lua5.4/lua.hpp>
#include "storage/path_helper.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A module of about `bytes` bytes of plausible Lua source.
std::string Module(int index, std::size_t bytes) {
    std::string s = "local M = {}\n";
    int line = 0;
    while (s.size() < bytes)
        s += "function M.f" + std::to_string(line++) + "(a, b) return a + b * " + std::to_string(index) + " end\n";
    return s + "return M\n";
}

struct Content {
    fs::path root;
    fs::path catalog;
    std::size_t packBytes = 0;
};

// The pack set: modules of 4 KB each, 1536 + 384 + 128 of them.
Content BuildContent() {
    Content c;
    c.root = fs::temp_directory_path() / ("harbel_lua_loader_bench_" + std::to_string(::getpid()));
    fs::remove_all(c.root);
    const fs::path source = c.root / "source";
    const auto folder = [&](const char* name, int first, int count) {
        for (int i = first; i < first + count; ++i) WriteFile(source / name / ("game/m" + std::to_string(i) + ".lua"), Module(i, 4096));
    };
    folder("Lua", 0, 1536);
    folder("LuaConfig", 1536, 384);
    folder("LuaUpdate", 1920, 128);
    WriteFile(source / "manifest.json", R"({"bundles": [{"name": "lua", "remote": false}], "assets": [], "luaPacks": [
        {"address": "Assets/Scripts/Lua/Lua.bytes", "folder": "Lua", "bundle": "lua", "labels": ["Lua"]},
        {"address": "Assets/Scripts/Lua/LuaConfig.bytes", "folder": "LuaConfig", "bundle": "lua", "labels": ["Lua"]},
        {"address": "Assets/Scripts/Lua/LuaUpdate.bytes", "folder": "LuaUpdate", "bundle": "lua", "labels": ["Lua"]}]})");
    pack::BuildOptions options;
    options.contentDir = source;
    options.manifest = source / "manifest.json";
    options.outDir = c.root / "out";
    options.version = "1.45.1";
    options.remoteLoadPath = pack::DefaultRemoteLoadPath();
    pack::BuildReport report;
    std::string error;
    if (!pack::BuildContent(options, report, error)) {
        std::fprintf(stderr, "content build failed: %s\n", error.c_str());
        std::exit(1);
    }
    c.catalog = report.catalogPath;
    for (const auto& b : report.bundles) c.packBytes += static_cast<std::size_t>(b.size);
    return c;
}

// One engine with the asset package initialised on the pack set, for the whole run.
struct World {
    Content content;
    std::unique_ptr<engine::Engine> engine;

    World() {
        engine::Log::SetFilter(engine::LogType::Warning);
        content = BuildContent();
        engine::Paths::SetPersistentDataPath(content.root / "persistent");
        engine::PreferenceStore::ResetSharedForTests();
        engine = std::make_unique<engine::Engine>();
        content::Settings settings;
        settings.packagedCatalog = content.catalog;
        settings.catalogCacheFolder = content.root / "catalogs";
        settings.bundleCacheFolder = content.root / "bundles";
        auto init = content::Addressables::InitializeAsync(settings);
        while (!init.IsDone()) engine->RunFrame(0.016f);
        init.Release();
    }
    ~World() {
        engine.reset();
        content::Addressables::ResetForTests();
        fs::remove_all(content.root);
    }
    LuaManager::CodeMap Prepare() {
        std::optional<LuaManager::CodeMap> result;
        auto run = [](std::optional<LuaManager::CodeMap>& out) -> engine::Task<void> { out = co_await LuaLoader::PrepareLuaFiles(); };
        engine::StartTask(run(result));
        while (!result) engine->RunFrame(0.016f);
        return std::move(*result);
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_PrepareLuaFiles(benchmark::State& state) {
    World& world = TheWorld();
    std::size_t modules = 0;
    for (auto _ : state) {
        LuaManager::CodeMap map = world.Prepare();
        modules = map.size();
        benchmark::DoNotOptimize(map);
    }
    state.counters["modules"] = static_cast<double>(modules);
    state.counters["MB"] = static_cast<double>(world.content.packBytes) / 1e6;
    state.counters["workers"] = engine::WorkerPool::Shared().WorkerCount();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * world.content.packBytes));
}
BENCHMARK(BM_PrepareLuaFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loader's own part of it: decipher, unpack and merge the three packs already in memory.
void BM_DecipherUnpackMerge(benchmark::State& state) {
    World& world = TheWorld();
    static std::vector<std::vector<std::uint8_t>> packs = [&] {
        std::vector<std::vector<std::uint8_t>> out;
        for (const char* path : {LuaLoader::LUA_PACK, LuaLoader::LUA_CONFIG_PACK, LuaLoader::LUA_UPDATE_PACK}) {
            std::optional<std::vector<std::uint8_t>> bytes;
            auto run = [](std::optional<std::vector<std::uint8_t>>& o, const char* p) -> engine::Task<void> { o = co_await LuaLoader::LoadLuaBytes(p); };
            engine::StartTask(run(bytes, path));
            while (!bytes) world.engine->RunFrame(0.016f);
            out.push_back(std::move(*bytes));
        }
        return out;
    }();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<std::uint8_t>> copies = packs;
        state.ResumeTiming();
        LuaManager::CodeMap map;
        for (auto& pack : copies) LuaLoader::DecipherAndUnpack(pack, map, "bench");
        benchmark::DoNotOptimize(map);
        state.PauseTiming();
        map.clear();
        copies.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DecipherUnpackMerge)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr std::size_t DECIPHER_BYTES = 8u << 20;

void BM_DecipherSerial(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(DECIPHER_BYTES, 0x5A);
    for (auto _ : state) {
        Crypt::CryptBytes(bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DECIPHER_BYTES));
}
BENCHMARK(BM_DecipherSerial)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DecipherSharedPool(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(DECIPHER_BYTES, 0x5A);
    for (auto _ : state) {
        Crypt::CryptBytesParallelNow(bytes);
        benchmark::ClobberMemory();
    }
    state.counters["workers"] = engine::WorkerPool::Shared().WorkerCount();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DECIPHER_BYTES));
}
BENCHMARK(BM_DecipherSharedPool)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The cipher's work units on a private pool of N workers (the caller takes part as well).
void BM_DecipherPool(benchmark::State& state) {
    engine::WorkerPool pool(static_cast<unsigned>(state.range(0)));
    std::vector<std::uint8_t> bytes(DECIPHER_BYTES, 0x5A);
    // The key repeated over one work unit plus a key length, so a unit starting anywhere reads
    // its key bytes straight through (the cipher's own key stream works the same way).
    const std::string_view key = Crypt::FileKey();
    std::vector<std::uint8_t> stream(Crypt::PARALLEL_UNIT + key.size());
    for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(key[i % key.size()]);
    for (auto _ : state) {
        pool.ParallelFor(bytes.size(), Crypt::PARALLEL_UNIT, [&](std::size_t begin, std::size_t end) {
            // A chunk may span several units; the key stream covers one, so restart it per unit.
            for (std::size_t at = begin; at < end; at += Crypt::PARALLEL_UNIT) {
                const std::size_t n = std::min(end - at, Crypt::PARALLEL_UNIT);
                std::uint8_t* __restrict d = bytes.data() + at;
                const std::uint8_t* __restrict k = stream.data() + at % key.size();
                for (std::size_t j = 0; j < n; ++j) d[j] ^= k[j];
            }
        });
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DECIPHER_BYTES));
}
BENCHMARK(BM_DecipherPool)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

const char* MAIN = R"lua(
function Awake() end function LuaUpdate() end function LuaLateUpdate() end function LuaDestroy() end
function OnLowMemory() end function LuaOnApplicationFocus() end function LuaOnApplicationPause() end
function CreateLuaComponentByName() end function HostCallLuaMethod() end
)lua";

// 2,000 requires of distinct modules, on a fresh host each round (the packed entries are consumed).
void Require2000(benchmark::State& state, bool fromCdn) {
    World& world = TheWorld();
    static LuaManager::CodeMap map = world.Prepare();
    if (fromCdn) {
        for (const auto& [name, code] : map) {
            std::string bytes(code.begin(), code.end());
            Crypt::CryptBytes(bytes);
            std::string path = name;
            for (char& ch : path)
                if (ch == '.') ch = '/';
            WriteFile(PathHelper::GetCdnPath() + path + ".lua.bytes", bytes);
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        LuaManager* host = engine::SceneObject::Create("host")->AddComponent<LuaManager>();
        LuaManager::CodeMap modules = map;
        modules["Main"] = std::vector<std::uint8_t>(MAIN, MAIN + std::char_traits<char>::length(MAIN));
        host->Initialize(std::move(modules));
        if (fromCdn) {
            auto& list = host->ResetCdnConfigFileVersionMap();
            for (int i = 0; i < 2000; ++i) list["game/m" + std::to_string(i) + ".lua.bytes"] = true;
        }
        state.ResumeTiming();
        host->luaEnv()->DoString("for i = 0, 1999 do require('game.m' .. i) end");
        state.PauseTiming();
        engine::DestroyImmediate(&host->sceneObject());
        world.engine->RunFrame(0.016f);
        state.ResumeTiming();
    }
    state.counters["requires"] = 2000;
}

void BM_Require2000Packed(benchmark::State& state) { Require2000(state, false); }

// The floor: the work no loader can skip - each of the same 2,000 chunks compiled and run once,
// its module table kept - through the bare Lua API (no require, no loader, no conversion of the
// chunk's results, no garbage collection), so it bounds the require rows from below.
void BM_Run2000Chunks(benchmark::State& state) {
    World& world = TheWorld();
    static LuaManager::CodeMap map = world.Prepare();
    std::vector<const std::vector<std::uint8_t>*> chunks;
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i) {
        chunks.push_back(&map.at("game.m" + std::to_string(i)));
        names.push_back("@game/m" + std::to_string(i) + ".lua");
    }
    for (auto _ : state) {
        state.PauseTiming();
        lua::LuaEnv env;
        lua_State* L = env.state();
        lua_createtable(L, 0, 2000);  // where the module tables stay, as package.loaded keeps them
        const int loaded = lua_gettop(L);
        lua_gc(L, LUA_GCSTOP);  // collection is not work a loader must do
        state.ResumeTiming();
        for (int i = 0; i < 2000; ++i) {
            const auto& code = *chunks[static_cast<std::size_t>(i)];
            if (luaL_loadbufferx(L, reinterpret_cast<const char*>(code.data()), code.size(), names[static_cast<std::size_t>(i)].c_str(),
                                 nullptr) != LUA_OK ||
                lua_pcall(L, 0, 1, 0) != LUA_OK) {
                std::fprintf(stderr, "chunk %d: %s\n", i, lua_tostring(L, -1));
                std::exit(1);
            }
            lua_rawseti(L, loaded, i + 1);
        }
        state.PauseTiming();
        lua_settop(L, 0);
        env.Dispose();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Run2000Chunks)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_Require2000Cdn(benchmark::State& state) { Require2000(state, true); }
BENCHMARK(BM_Require2000Packed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Require2000Cdn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
