// Costs of the Lua host and the binding layer, with the ratios printed at the end of the run.
//
// 1. Dispatch: a steady frame of a Lua host with 1,000 registered Lua callbacks, per callback,
//    against a raw C-API loop calling the same 1,000 functions (goal: within 1.3x).
// 2. Allocation: C++ heap allocations (global operator new) and Lua allocations per steady-state
//    frame of that host (goal: none).
// 3. Calls: a Lua-to-host method call (obj:Add(i)) and a static function call against a bare
//    lua_CFunction doing the same work.
#include <benchmark/benchmark.h>
#include <lua5.4/lua.hpp>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "lua/lua_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"
#include "platform/lua/lua_env.h"

namespace {
std::atomic<long> g_allocations{0};
}

// The counting replacement of the global allocator (GCC takes malloc/free under new/delete for a
// mismatch once they are inlined).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int CALLBACKS = 1000;
constexpr int CALLS = 1000;  // calls per iteration of the call benchmarks

const char* MAIN = R"lua(
function Awake() end
function LuaUpdate(dt) end
function LuaLateUpdate() end
function LuaDestroy() end
function OnLowMemory() end
function LuaOnApplicationFocus(f) end
function LuaOnApplicationPause(p) end
function CreateLuaComponentByName(go, name) return {} end
function HostCallLuaMethod(s, f, a) end
total = 0
callbacks = {}
for i = 1, 1000 do
  local f = function(dt) total = total + dt end
  callbacks[i] = f
  LuaManager.Instance:RegisterUpdate(f)
end
)lua";

// A host with 1,000 registered callbacks on a fresh engine; the persistent folder is a temporary
// one so nothing is written next to the binary.
struct HostFixture {
    HostFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "harbel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        engine::Paths::SetPersistentDataPath(folder);
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        engine = std::make_unique<engine::Engine>();
        host = engine::SceneObject::Create("LuaManager")->AddComponent<LuaManager>();
        host->Initialize({{"Main", std::vector<std::uint8_t>(MAIN, MAIN + std::char_traits<char>::length(MAIN))}});
        for (int i = 0; i < 120; ++i) engine->RunFrame(1.0f / 60);  // warm: snapshots grown, start done
    }
    ~HostFixture() {
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    std::unique_ptr<engine::Engine> engine;
    LuaManager* host = nullptr;
};

void BM_HostDispatch(benchmark::State& state) {
    HostFixture f;
    for (auto _ : state) f.engine->RunFrame(1.0f / 60);
    state.SetItemsProcessed(state.iterations() * CALLBACKS);
    state.counters["ns_per_callback"] =
        benchmark::Counter(static_cast<double>(state.iterations() * CALLBACKS), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    // Allocations of steady-state frames, counted outside the timed loop.
    const long before = g_allocations.load();
    const auto luaBefore = f.host->luaEnv()->stats().allocations;
    constexpr int FRAMES = 3600;  // a full collection and 60 housekeeping ticks included
    for (int i = 0; i < FRAMES; ++i) f.engine->RunFrame(1.0f / 60);
    state.counters["cpp_allocs_per_frame"] = static_cast<double>(g_allocations.load() - before) / FRAMES;
    state.counters["lua_allocs_per_frame"] = static_cast<double>(f.host->luaEnv()->stats().allocations - luaBefore) / FRAMES;
}
BENCHMARK(BM_HostDispatch)->Unit(benchmark::kMicrosecond);

void BM_RawDispatch(benchmark::State& state) {
    HostFixture f;
    lua_State* L = f.host->luaEnv()->state();
    std::vector<int> refs;
    lua_getglobal(L, "callbacks");
    for (int i = 1; i <= CALLBACKS; ++i) {
        lua_rawgeti(L, -1, i);
        refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    lua_pop(L, 1);
    const lua_Number dt = 1.0 / 60;
    for (auto _ : state) {
        for (int ref : refs) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_pushnumber(L, dt);
            if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
        }
    }
    for (int ref : refs) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    state.SetItemsProcessed(state.iterations() * CALLBACKS);
    state.counters["ns_per_callback"] =
        benchmark::Counter(static_cast<double>(state.iterations() * CALLBACKS), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RawDispatch)->Unit(benchmark::kMicrosecond);



// --- calls -----------------------------------------------------------------------------------------

struct Target {
    int Add(int x) const { return x + base; }
    int base = 1;
};

int Bare(lua_State* L) {
    lua_pushinteger(L, lua_tointeger(L, 1) + 1);
    return 1;
}

void BindTarget(lua::Binder& b) {
    b.Class<Target>("Bench.Target")
        .Method("Add", &Target::Add)
        .Field("base", &Target::base)
        .StaticFunction("AddOne", [](int x) { return x + 1; });
}

struct CallFixture {
    CallFixture() {
        lua::EnvOptions options;
        options.bindings.push_back(&BindTarget);
        env = std::make_unique<lua::LuaEnv>(options);
        env->SetGlobal("obj", &target);
        lua_pushcfunction(env->state(), &Bare);
        lua_setglobal(env->state(), "bare");
        env->DoString(R"lua(
function viaMethod(n) local o, s = obj, 0 for i = 1, n do s = s + o:Add(i) end return s end
function viaStatic(n) local f, s = Bench.Target.AddOne, 0 for i = 1, n do s = s + f(i) end return s end
function viaProperty(n) local o, s = obj, 0 for i = 1, n do s = s + o.base end return s end
function viaBare(n) local f, s = bare, 0 for i = 1, n do s = s + f(i) end return s end
)lua");
    }
    Target target;
    std::unique_ptr<lua::LuaEnv> env;
};

void RunCalls(benchmark::State& state, const char* fn) {
    CallFixture f;
    const lua::Function run = f.env->GetGlobal<lua::Function>(fn);
    for (auto _ : state) benchmark::DoNotOptimize(run.Call<lua_Integer>(CALLS));
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations() * CALLS), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_CallHostMethod(benchmark::State& state) { RunCalls(state, "viaMethod"); }
void BM_CallHostStatic(benchmark::State& state) { RunCalls(state, "viaStatic"); }
void BM_ReadHostProperty(benchmark::State& state) { RunCalls(state, "viaProperty"); }
void BM_CallBareCFunction(benchmark::State& state) { RunCalls(state, "viaBare"); }
BENCHMARK(BM_CallHostMethod)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallHostStatic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadHostProperty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallBareCFunction)->Unit(benchmark::kMicrosecond);

// Prints as usual and keeps each benchmark's time per iteration for the ratios: the median when
// the run has repetitions (--benchmark_repetitions=5 steadies the figures on a busy machine).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string& name = run.run_name.function_name;
            if (!median && (run.run_type != Run::RT_Iteration || medians.count(name))) continue;
            if (median) medians.insert(name);
            times[name] = run.GetAdjustedRealTime();
            for (const auto& [counter, value] : run.counters) counters[name + "." + counter] = value.value;
        }
    }
    std::set<std::string> medians;
    std::map<std::string, double> times;
    std::map<std::string, double> counters;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b) {
        const auto x = reporter.times.find(a), y = reporter.times.find(b);
        return (x != reporter.times.end() && y != reporter.times.end() && y->second > 0) ? x->second / y->second : 0.0;
    };
    std::printf("\nratio host dispatch / raw C-API loop (1,000 Lua callbacks): %.3f (goal <= 1.3)\n",
                ratio("BM_HostDispatch", "BM_RawDispatch"));
    std::printf("allocations per steady-state frame: C++ %.3f, Lua %.3f (goal 0)\n",
                reporter.counters["BM_HostDispatch.cpp_allocs_per_frame"], reporter.counters["BM_HostDispatch.lua_allocs_per_frame"]);
    std::printf("ratio host method call / bare lua_CFunction: %.3f\n", ratio("BM_CallHostMethod", "BM_CallBareCFunction"));
    std::printf("ratio host static call / bare lua_CFunction: %.3f\n", ratio("BM_CallHostStatic", "BM_CallBareCFunction"));
    std::printf("ratio host property read / bare lua_CFunction: %.3f\n", ratio("BM_ReadHostProperty", "BM_CallBareCFunction"));
    benchmark::Shutdown();
    return 0;
}
